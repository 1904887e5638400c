#pragma once

#include <cstdint>
#include <string>

namespace host {

// The character a code page 437 code shows on the PC's text screen. Code 0 shows as a blank and
// codes 1 to 31 and 127 as the PC's graphic symbols, because the text buffer never treats them
// as controls.
char32_t cp437_to_unicode(std::uint8_t code);

// Appends the UTF-8 form of a Unicode code point.
void append_utf8(std::string& out, char32_t code_point);

// Appends the UTF-8 form of the character a code page 437 code shows.
void append_cp437_as_utf8(std::string& out, std::uint8_t code);

}  // namespace host
