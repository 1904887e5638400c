/*
 * Builds a 256-glyph 8 x 16 font from one of two file formats, a PSF console font or Unifont's hex
 * text. A PSF file is read whole into memory, recognised by its first bytes and copied glyph by
 * glyph in file order. The hex file is read line by line, and its glyphs are placed by way of a
 * table from Unicode back to code page 437. Failures travel up as one-line messages, to which the
 * loaders add the path.
 */
#include "host/console_font.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <unordered_map>

#include "host/terminal/cp437.h"

namespace host {

namespace {

using FontResult = common::Result<pc::Font8x16>;

constexpr std::size_t GlyphCount = 256;
constexpr std::size_t GlyphBytes = 16;
// No console font holds more than this: a larger file is not one.
constexpr std::size_t LargestFontBytes = 4 << 20;

constexpr std::array<std::uint8_t, 2> Psf1Magic{0x36, 0x04};
constexpr std::array<std::uint8_t, 4> Psf2Magic{0x72, 0xB5, 0x4A, 0x86};
constexpr std::size_t Psf1HeaderBytes = 4;
constexpr std::size_t Psf2HeaderBytes = 32;
constexpr std::uint8_t Psf1Has512Glyphs = 0x01;

// The caller makes sure that bytes[at + 3] exists. Each byte is widened before its shift, since a
// byte of 0x80 or more shifted by 24 would not fit in a signed int.
std::uint32_t little_endian_32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Copies the first 256 glyphs, but wants all `count` the header declares to be present.
FontResult glyphs_from(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t count) {
  if (count < GlyphCount) {
    return FontResult::failure("the font holds fewer than 256 glyphs");
  }
  // The first test keeps the subtraction from wrapping, and dividing avoids a product that could
  // overflow, as `first` and `count` may come straight from the file. With a 4-byte header and 256
  // glyphs, 4100 bytes pass; 4099 give 4095 / 16 = 255 and are refused.
  if (bytes.size() < first || (bytes.size() - first) / GlyphBytes < count) {
    return FontResult::failure("the font file is cut short");
  }
  pc::Font8x16 font;
  for (std::size_t glyph = 0; glyph < GlyphCount; ++glyph) {
    std::memcpy(font.glyphs[glyph].data(), bytes.data() + first + glyph * GlyphBytes, GlyphBytes);
  }
  return font;
}

// The whole file, inflated when it is gzip-compressed (zlib reads plain files as they are).
std::optional<std::vector<std::uint8_t>> read_font_file(const std::filesystem::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 16384> chunk;
  int read = 0;
  // The bound is on the inflated bytes, so a small compressed file cannot fill the memory. The
  // vector passes the limit by at most one chunk, which is how the check after the loop knows the
  // file was too large.
  while ((read = gzread(file, chunk.data(), chunk.size())) > 0 &&
         bytes.size() <= LargestFontBytes) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + read);
  }
  const bool failed = read < 0;
  gzclose(file);
  if (failed || bytes.size() > LargestFontBytes) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return std::nullopt;
}

}  // namespace

FontResult parse_psf_font(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= Psf1HeaderBytes && bytes[0] == Psf1Magic[0] && bytes[1] == Psf1Magic[1]) {
    if (bytes[3] != GlyphBytes) {
      return FontResult::failure("the font's glyphs are not 8 x 16");
    }
    const std::size_t count = (bytes[2] & Psf1Has512Glyphs) != 0 ? 512 : 256;
    return glyphs_from(bytes, Psf1HeaderBytes, count);
  }
  if (bytes.size() >= Psf2HeaderBytes &&
      std::equal(Psf2Magic.begin(), Psf2Magic.end(), bytes.begin())) {
    // The header gives its own length, so the glyphs are found even behind a header longer than 32
    // bytes.
    const std::uint32_t header_bytes = little_endian_32(bytes, 8);
    const std::uint32_t count = little_endian_32(bytes, 16);
    const std::uint32_t glyph_bytes = little_endian_32(bytes, 20);
    const std::uint32_t height = little_endian_32(bytes, 24);
    const std::uint32_t width = little_endian_32(bytes, 28);
    if (width != 8 || height != 16 || glyph_bytes != GlyphBytes) {
      return FontResult::failure("the font's glyphs are not 8 x 16");
    }
    return glyphs_from(bytes, header_bytes, count);
  }
  return FontResult::failure("not a PSF console font");
}

FontResult load_psf_font(const std::filesystem::path& path) {
  const std::optional<std::vector<std::uint8_t>> bytes = read_font_file(path);
  if (!bytes) {
    return FontResult::failure("cannot read " + path.string());
  }
  FontResult font = parse_psf_font(*bytes);
  if (!font) {
    return FontResult::failure(path.string() + ": " + font.error());
  }
  return font;
}

FontResult load_unifont_hex(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) {
    return FontResult::failure("cannot read " + path.string());
  }
  std::unordered_map<std::uint32_t, std::uint8_t> wanted;  // code point -> code page 437 code
  for (std::size_t code = 0; code < GlyphCount; ++code) {
    // Should two codes show the same character, emplace keeps the lower code.
    wanted.emplace(static_cast<std::uint32_t>(cp437_to_unicode(static_cast<std::uint8_t>(code))),
                   static_cast<std::uint8_t>(code));
  }
  pc::Font8x16 font;
  std::string line;
  while (std::getline(file, line)) {
    // "XXXX:" and 32 hex digits: an 8 x 16 glyph; wider glyphs have 64 digits.
    const std::size_t colon = line.find(':');
    // The digits after the colon tell the width: "0041:" and 32 digits make 37 characters, and 37
    // - 4 - 1 = 32. Other lines are skipped, not treated as errors.
    if (colon == std::string::npos || line.size() - colon - 1 != 2 * GlyphBytes) {
      continue;
    }
    std::uint32_t code_point = 0;
    // The number must run right up to the colon; a stray character before it means another kind of
    // file.
    if (std::from_chars(line.data(), line.data() + colon, code_point, 16).ptr !=
        line.data() + colon) {
      return FontResult::failure(path.string() + ": not a Unifont hex file");
    }
    const auto found = wanted.find(code_point);
    if (found == wanted.end()) {
      continue;
    }
    // Two digits make one row, the high half first: row 0 is at colon + 1 and colon + 2, row 15 at
    // colon + 31 and colon + 32. The digits "18" give 1 << 4 | 8 = 0x18.
    for (std::size_t row = 0; row < GlyphBytes; ++row) {
      const std::optional<int> high = hex_digit(line[colon + 1 + 2 * row]);
      const std::optional<int> low = hex_digit(line[colon + 2 + 2 * row]);
      if (!high || !low) {
        return FontResult::failure(path.string() + ": not a Unifont hex file");
      }
      font.glyphs[found->second][row] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
  }
  return font;
}

FontResult load_system_font() {
  // The reason the first font failed is dropped; if the second fails too, the message below stands
  // for both.
  if (FontResult font = load_psf_font(ConsoleFontPath)) {
    return font;
  }
  if (FontResult font = load_unifont_hex(UnifontPath)) {
    return font;
  }
  return FontResult::failure(std::string("no 8 x 16 console font: neither ") + ConsoleFontPath +
                             " nor " + UnifontPath +
                             " can be read (install Debian's console-data or unifont)");
}

}  // namespace host
