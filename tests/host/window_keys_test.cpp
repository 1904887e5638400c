/*
 * Checks the translation from SDL key positions to PC scan codes: pc_key_at finds the key at a
 * position, and make_codes and break_codes turn that key into the bytes sent on press and on
 * release.
 */
#include "host/window/window_keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

TEST(WindowKeys, PositionsBecomeSetOneCodesWithThePrefixForTheGreyKeys) {
  using Codes = std::vector<std::uint8_t>;
  // A release is the press with 0x80 added to its last byte, while the 0xE0 prefix stays as it is:
  // 0x1C becomes 0x9C, and 0xE0 0x48 becomes 0xE0 0xC8.
  const struct {
    SDL_Scancode position;
    Codes make;
    Codes release;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},  // the keypad's Up is not grey
      {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
      {SDL_SCANCODE_F, {0x21}, {0xA1}},
      {SDL_SCANCODE_R, {0x13}, {0x93}},
      {SDL_SCANCODE_C, {0x2E}, {0xAE}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {SDL_SCANCODE_GRAVE, {0x29}, {0xA9}},
      {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
  };
  for (const auto& c : cases) {
    const std::optional<PcKey> key = pc_key_at(c.position);
    // An assertion, since the key is dereferenced just below.
    ASSERT_TRUE(key) << SDL_GetScancodeName(c.position);
    EXPECT_EQ(make_codes(*key), c.make) << SDL_GetScancodeName(c.position);
    EXPECT_EQ(break_codes(*key), c.release) << SDL_GetScancodeName(c.position);
  }
  // Positions without a PC key must give an empty result, not some default key.
  for (const SDL_Scancode unknown :
       {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F13, SDL_SCANCODE_AUDIOPLAY, SDL_SCANCODE_LANG1}) {
    EXPECT_FALSE(pc_key_at(unknown)) << SDL_GetScancodeName(unknown);
  }
}

}  // namespace
}  // namespace host
