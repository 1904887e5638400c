#pragma once

#include <cstdint>

namespace shell {

// What a keystroke (BIOS word: scan code high, character low) does to a remark of `length`
// characters.
enum class RemarkKey : std::uint8_t { Ignored, Typed, Erased, Done };
RemarkKey classify_remark_key(std::uint16_t key, std::uint8_t length);

// Edits remark `remark` (0 to 2) in place in the menu's REMARK row until Enter, then goes back
// to the menu's key loop. There is no cancel: every change is in the record at once.
[[noreturn]] void edit_remark(int remark);

}  // namespace shell
