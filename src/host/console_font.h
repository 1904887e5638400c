#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "pc/font.h"

namespace host {

// Where the PC's 8 x 16 character set is found on a Debian system, in the order tried: the
// console fonts of console-data, then GNU Unifont.
inline constexpr const char* ConsoleFontPath = "/usr/share/consolefonts/default8x16.psf.gz";
inline constexpr const char* UnifontPath = "/usr/share/unifont/unifont.hex";

// The first of the system's fonts that loads; the message names the packages to install.
common::Result<pc::Font8x16> load_system_font();

// A PSF (version 1 or 2) console font of 256 or more 8 x 16 glyphs, gzip-compressed or not:
// glyph i is code page 437 code i.
common::Result<pc::Font8x16> load_psf_font(const std::filesystem::path& path);
common::Result<pc::Font8x16> parse_psf_font(std::span<const std::uint8_t> bytes);

// GNU Unifont's hex form: each code page 437 code takes the glyph of the character it shows.
common::Result<pc::Font8x16> load_unifont_hex(const std::filesystem::path& path);

}  // namespace host
