#pragma once

#include <array>
#include <cstdint>

namespace pc {

// An 8 x 16 character set in code page 437 order: glyph c is character c, one byte a pixel row
// from the top, the leftmost pixel in the most significant bit. The BIOS draws text in graphics
// mode with it; the host loads it and hands it to the machine.
struct Font8x16 {
  std::array<std::array<std::uint8_t, 16>, 256> glyphs{};
};

}  // namespace pc
