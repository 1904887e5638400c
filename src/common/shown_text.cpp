#include "common/shown_text.h"

#include <array>
#include <cstdio>

namespace common {

namespace {

constexpr unsigned char FirstPrintable = 0x20;
constexpr unsigned char Delete = 0x7F;
constexpr unsigned char FirstC1Second = 0x80;  // U+0080 to U+009F are C2 80 to C2 9F
constexpr unsigned char LastC1Second = 0x9F;
constexpr unsigned char C1Lead = 0xC2;
constexpr char Ellipsis[] = "\xE2\x80\xA6";

}  // namespace

std::size_t utf8_length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      return 0;
    }
  }
  // Overlong three- and four-byte forms, surrogates and code points beyond U+10FFFF.
  const auto second = static_cast<unsigned char>(text[1]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

namespace {

bool is_control(std::string_view character) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) {
    return first < FirstPrintable || first == Delete;
  }
  const auto second = static_cast<unsigned char>(character[1]);
  return character.size() == 2 && first == C1Lead && second >= FirstC1Second &&
         second <= LastC1Second;
}

void append_escaped(std::string& out, std::string_view bytes) {
  for (const char byte : bytes) {
    std::array<char, 5> escape{};
    std::snprintf(escape.data(), escape.size(), "\\x%02x", static_cast<unsigned char>(byte));
    out += escape.data();
  }
}

// The shown form, and whether the text was cut.
std::string shown(std::string_view text, std::size_t most, bool& cut) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8_length(text.substr(at));
    std::string piece;
    if (length == 0) {
      append_escaped(piece, text.substr(at, 1));
    } else if (is_control(text.substr(at, length))) {
      append_escaped(piece, text.substr(at, length));
    } else {
      piece = text.substr(at, length);
    }
    if (out.size() + piece.size() > most) {
      break;
    }
    out += piece;
    at += length == 0 ? 1 : length;
  }
  cut = at < text.size();
  if (cut) {
    out += Ellipsis;
  }
  return out;
}

std::string length_text(std::string_view text) {
  return " (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t most) {
  bool cut = false;
  std::string out = shown(text, most, cut);
  return cut ? out + length_text(text) : out;
}

std::string quoted(std::string_view text, char quote, std::size_t most) {
  bool cut = false;
  std::string out(1, quote);
  out += shown(text, most, cut);
  out += quote;
  return cut ? out + length_text(text) : out;
}

}  // namespace common
