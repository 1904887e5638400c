#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How messages show text that came from outside (a key script's line, an option's value, a
// path): so that it can neither drive the terminal the message goes to nor run to a megabyte.
namespace common {

// A message shows at most this many bytes of a text (whole characters, escapes counted) and
// then an ellipsis: of a word (a key name, an option's value), and of a path, which the
// reader needs whole where it can be one (PATH_MAX).
inline constexpr std::size_t MostShownBytes = 64;
inline constexpr std::size_t MostShownPathBytes = 4096;

// The length of the UTF-8 character that starts `text` (not empty); 0 when it does not start
// one (a stray byte, an overlong form, a surrogate).
std::size_t utf8_length(std::string_view text);

// `text` with every control character (C0, DEL and C1) and every byte that is not part of a
// UTF-8 character written as \xNN; cut after `most` bytes with "…" and the whole length:
// "abc… (1048576 bytes)".
std::string shown_text(std::string_view text, std::size_t most = MostShownBytes);

// shown_text between `quote`s, and after them the whole length where the text was cut:
// "name" or "abc…" (1048576 bytes).
std::string quoted(std::string_view text, char quote = '"', std::size_t most = MostShownBytes);

}  // namespace common
