#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/screen_snapshot.h"

namespace host {

// Cell k of the screen in reading order: its character and attribute bytes.
inline std::uint8_t cell_character(const pc::ScreenSnapshot& screen, int cell) {
  return screen.cells[static_cast<std::size_t>(cell) * 2];
}

inline std::uint8_t cell_attribute(const pc::ScreenSnapshot& screen, int cell) {
  return screen.cells[static_cast<std::size_t>(cell) * 2 + 1];
}

}  // namespace host
