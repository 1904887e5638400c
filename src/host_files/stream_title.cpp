/*
 * Cuts the title out of an ICY metadata block and turns its raw bytes into clean UTF-8. The
 * extracted value passes through the same clean-up that callers can use directly on a title from
 * elsewhere, and that step picks its decoding by testing the whole text as UTF-8 first.
 */
#include "host_files/stream_title.h"

namespace host_files {

namespace {

bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x06 ? 2
                               : (lead >> 4) == 0x0E ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    // Leads 0xC0 and 0xC1 could only spell ASCII in two bytes, and leads above 0xF4 lie past
    // U+10FFFF. The size test keeps the loop below inside the text.
    if (length == 0 || at + length > text.size() || (length == 2 && lead < 0xC2) ||
        (length == 4 && lead > 0xF4)) {
      return false;
    }
    for (std::size_t next = 1; next < length; ++next) {
      if ((static_cast<unsigned char>(text[at + next]) >> 6) != 0x02) {
        return false;
      }
    }
    at += length;
  }
  return true;
}

}  // namespace

std::optional<std::string> icy_stream_title(std::string_view metadata) {
  constexpr std::string_view Key = "StreamTitle='";
  const std::size_t start = metadata.find(Key);
  if (start == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view value = metadata.substr(start + Key.size());
  // The value ends at "';": a title may hold an apostrophe of its own.
  const std::size_t end = value.find("';");
  if (end != std::string_view::npos) {
    value = value.substr(0, end);
  } else if (const std::size_t quote = value.rfind('\''); quote != std::string_view::npos) {
    // A block cut off before its semicolon still ends at its last quote; with no quote, the whole
    // rest is kept.
    value = value.substr(0, quote);
  }
  return readable_title(value);
}

std::string readable_title(std::string_view raw) {
  std::string text;
  if (valid_utf8(raw)) {
    text = raw;
  } else {
    for (const char byte : raw) {
      const auto code = static_cast<unsigned char>(byte);
      if (code < 0x80) {
        text += byte;
      } else {
        // Latin-1 codes equal Unicode code points, so two bytes suffice: 0xE9 becomes 0xC3 0xA9.
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
      }
    }
  }
  for (char& character : text) {
    const auto code = static_cast<unsigned char>(character);
    // Bytes of multi-byte characters are all 0x80 or above, so this never splits one.
    if (code < 0x20 || code == 0x7F) {
      character = ' ';
    }
  }
  const std::size_t first = text.find_first_not_of(' ');
  // A blank title gives an empty string, so icy_stream_title returns nullopt only when the key is
  // absent.
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace host_files
