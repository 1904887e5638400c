#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace console {

// A screen text written in the source as UTF-8 with box-drawing characters, held as the code
// page 437 bytes that the screen shows, zero-terminated after its '$'.
template <std::size_t Capacity>
struct Cp437Text {
  std::array<char, Capacity> bytes{};
  const char* text() const { return bytes.data(); }
};

namespace cp437_detail {

struct BoxCharacter {
  char32_t code_point;
  std::uint8_t code;
};

// clang-format off
constexpr std::array<BoxCharacter, 11> BoxCharacters{{
    {U'─', 0xC4}, {U'│', 0xB3}, {U'┌', 0xDA}, {U'┐', 0xBF}, {U'└', 0xC0}, {U'┘', 0xD9},
    {U'├', 0xC3}, {U'┤', 0xB4}, {U'┬', 0xC2}, {U'┴', 0xC1}, {U'┼', 0xC5},
}};
// clang-format on

consteval std::uint8_t box_code(char32_t code_point) {
  for (const BoxCharacter& box : BoxCharacters) {
    if (box.code_point == code_point) {
      return box.code;
    }
  }
  throw "a character that the menu texts do not use";  // stops the compilation
}

}  // namespace cp437_detail

// ASCII stays as it is; the box-drawing characters become their code page 437 codes.
template <std::size_t Size>
consteval Cp437Text<Size> cp437(const char (&utf8)[Size]) {
  Cp437Text<Size> result;
  std::size_t out = 0;
  for (std::size_t in = 0; in + 1 < Size;) {
    const auto lead = static_cast<std::uint8_t>(utf8[in]);
    if (lead < 0x80) {
      result.bytes[out++] = utf8[in++];
      continue;
    }
    // Box drawing lies in U+2500..U+257F: three-byte sequences.
    if ((lead & 0xF0) != 0xE0 || in + 3 >= Size) {
      throw "not a three-byte UTF-8 sequence";
    }
    const char32_t code_point = (char32_t{lead & 0x0Fu} << 12) |
                                (char32_t{static_cast<std::uint8_t>(utf8[in + 1]) & 0x3Fu} << 6) |
                                char32_t{static_cast<std::uint8_t>(utf8[in + 2]) & 0x3Fu};
    result.bytes[out++] = static_cast<char>(cp437_detail::box_code(code_point));
    in += 3;
  }
  return result;
}

}  // namespace console
