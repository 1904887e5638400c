#pragma once

#include <cstdint>

namespace shell {

enum class MenuMove : std::uint8_t { Up, Down, Left, Right };

// The menu cell that a move from `cell` highlights. A PLAY cell is entered only when its
// pattern's bit is set in `patterns_present`.
std::uint16_t next_menu_cell(std::uint16_t cell, MenuMove move, std::uint8_t patterns_present);

}  // namespace shell
