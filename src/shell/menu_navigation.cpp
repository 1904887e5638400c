#include "shell/menu_navigation.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace shell {

namespace {

// A cell a move may land on; when it names a pattern (1 to 3), only if that pattern is present.
struct Target {
  std::uint8_t cell = 0;
  std::uint8_t needs_pattern = 0;
};
// Tried in order; the last one given always fits.
using Targets = std::array<Target, 3>;
// Up, Down, Left, Right.
using CellMoves = std::array<Targets, 4>;

// Up and Down wrap between the top cell and EXIT; the RECORD, REMARK and Yes/No rows wrap
// sideways; the PLAY row skips absent patterns and stays put when no other PLAY cell is there.
constexpr std::array<CellMoves, 16> Navigation{{
    /* 0 */ {{{{{15}}}, {{{1}}}, {{{0}}}, {{{0}}}}},
    /* 1 */ {{{{{0}}}, {{{4, 1}, {7}}}, {{{3}}}, {{{2}}}}},
    /* 2 */ {{{{{0}}}, {{{5, 2}, {8}}}, {{{1}}}, {{{3}}}}},
    /* 3 */ {{{{{0}}}, {{{6, 3}, {9}}}, {{{2}}}, {{{1}}}}},
    /* 4 */ {{{{{1}}}, {{{7}}}, {{{6, 3}, {5, 2}, {4}}}, {{{5, 2}, {6, 3}, {4}}}}},
    /* 5 */ {{{{{2}}}, {{{8}}}, {{{4, 1}, {6, 3}, {5}}}, {{{6, 3}, {4, 1}, {5}}}}},
    /* 6 */ {{{{{3}}}, {{{9}}}, {{{5, 2}, {4, 1}, {6}}}, {{{4, 1}, {5, 2}, {6}}}}},
    /* 7 */ {{{{{4, 1}, {1}}}, {{{11}}}, {{{9}}}, {{{8}}}}},
    /* 8 */ {{{{{5, 2}, {2}}}, {{{12}}}, {{{7}}}, {{{9}}}}},
    /* 9 */ {{{{{6, 3}, {3}}}, {{{13}}}, {{{8}}}, {{{7}}}}},
    /* 10 */ {{{{{7}}}, {{{14}}}, {{{13}}}, {{{11}}}}},
    /* 11 */ {{{{{7}}}, {{{14}}}, {{{10}}}, {{{12}}}}},
    /* 12 */ {{{{{8}}}, {{{14}}}, {{{11}}}, {{{13}}}}},
    /* 13 */ {{{{{9}}}, {{{14}}}, {{{12}}}, {{{10}}}}},
    /* 14 */ {{{{{10}}}, {{{15}}}, {{{14}}}, {{{14}}}}},
    /* 15 */ {{{{{14}}}, {{{0}}}, {{{15}}}, {{{15}}}}},
}};

}  // namespace

std::uint16_t next_menu_cell(std::uint16_t cell, MenuMove move, std::uint8_t patterns_present) {
  assert(cell < Navigation.size());
  const Targets& targets = Navigation[cell][static_cast<std::size_t>(move)];
  const auto fits = [patterns_present](const Target& target) {
    return target.needs_pattern == 0 ||
           (patterns_present & (1U << (target.needs_pattern - 1))) != 0;
  };
  // Every move's list ends in a target that always fits.
  return std::find_if(targets.begin(), targets.end(), fits)->cell;
}

}  // namespace shell
