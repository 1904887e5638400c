/*
 * Turns code page 437 codes into UTF-8 in two steps: a table lookup gives the code point, and a
 * general encoder appends its bytes to the caller's string.
 */
#include "host/terminal/cp437.h"

#include <array>
#include <string_view>

namespace host {

namespace {

// A character's position is its code, sixteen to a row: 0xE1 is the second one in the 0xE0 row, ß.
constexpr std::u32string_view Cp437Characters =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"        // 0x00
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"        // 0x10
    U" !\"#$%&'()*+,-./"       // 0x20
    U"0123456789:;<=>?"        // 0x30
    U"@ABCDEFGHIJKLMNO"        // 0x40
    U"PQRSTUVWXYZ[\\]^_"       // 0x50
    U"`abcdefghijklmno"        // 0x60
    U"pqrstuvwxyz{|}~⌂"        // 0x70
    U"ÇüéâäàåçêëèïîìÄÅ"        // 0x80
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"        // 0x90
    U"áíóúñÑªº¿⌐¬½¼¡«»"        // 0xA0
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"        // 0xB0
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"        // 0xC0
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"        // 0xD0
    U"αßΓπΣσµτΦΘΩδ∞φε∩"        // 0xE0
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // 0xF0; 0xFF is the no-break space

// With exactly 256 entries, no std::uint8_t can index past the end, and a character lost in
// editing stops the build.
static_assert(Cp437Characters.size() == 256);

constexpr char32_t LastOneByte = 0x7F;
constexpr char32_t LastTwoBytes = 0x7FF;
constexpr char32_t LastThreeBytes = 0xFFFF;
constexpr int BitsPerContinuation = 6;
constexpr unsigned ContinuationPayload = 0x3F;
constexpr unsigned ContinuationMark = 0x80;
// The lead byte's mark by the number of continuation bytes that follow it.
constexpr std::array<unsigned, 4> LeadMarks{0x00, 0xC0, 0xE0, 0xF0};

char utf8_byte(char32_t value) {
  return static_cast<char>(static_cast<unsigned char>(value));
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) {
  return Cp437Characters[code];
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point <= LastOneByte) {
    out += utf8_byte(code_point);
    return;
  }
  // For ░, 0x2591, there are two continuation bytes. The lead is 0xE0 | (0x2591 >> 12) = 0xE2; the
  // loop then takes six bits at a time from the top, giving 0x96 and 0x91.
  const int continuations = code_point <= LastTwoBytes ? 1 : code_point <= LastThreeBytes ? 2 : 3;
  out += utf8_byte(LeadMarks[static_cast<std::size_t>(continuations)] |
                   (code_point >> (BitsPerContinuation * continuations)));
  for (int index = continuations - 1; index >= 0; --index) {
    out += utf8_byte(ContinuationMark |
                     ((code_point >> (BitsPerContinuation * index)) & ContinuationPayload));
  }
}

void append_cp437_as_utf8(std::string& out, std::uint8_t code) {
  append_utf8(out, cp437_to_unicode(code));
}

}  // namespace host
