/*
 * Edits a remark in AppState and on the screen in step, one keystroke at a time. edit_remark waits
 * for a key, has classify_remark_key judge it against the current length, and applies the verdict
 * to both places. Enter leaves through the menu's Resume entry, so the function never returns to
 * its caller.
 */
#include "shell/remark_editor.h"

#include "console/text_screen.h"
#include "pc/services.h"
#include "shell/menu_cells.h"
#include "state/app_state.h"
#include "state/foreground_reentry.h"

namespace shell {

namespace {

constexpr std::uint8_t ExtendedKey = 0;
constexpr std::uint8_t FirstPrintable = 32;
constexpr std::uint8_t LastAccepted = 127;  // above: national characters, not accepted
constexpr std::uint8_t EnterCharacter = 13;
constexpr std::uint8_t EnterScan = 0x1C;
constexpr std::uint8_t BackspaceScan = 0x0E;
constexpr char Backspace = 8;

}  // namespace

RemarkKey classify_remark_key(std::uint16_t key, std::uint8_t length) {
  const auto character = static_cast<std::uint8_t>(key & 0xFF);
  const auto scan_code = static_cast<std::uint8_t>(key >> 8);
  if (character == ExtendedKey) {
    return RemarkKey::Ignored;
  }
  // Ctrl+Backspace gives 127 with the Backspace scan code: a character, not an erase.
  if (character >= FirstPrintable && character <= LastAccepted) {
    // This is the only limit on length: edit_remark stores a Typed character without checking
    // again.
    return length < state::RemarkCapacity ? RemarkKey::Typed : RemarkKey::Ignored;
  }
  // Ctrl+M also gives character 13, but with another scan code, and is ignored.
  if (character == EnterCharacter && scan_code == EnterScan) {
    return RemarkKey::Done;
  }
  // At length 0 an erase would wrap the count round to 255.
  if (scan_code == BackspaceScan && length > 0) {
    return RemarkKey::Erased;
  }
  return RemarkKey::Ignored;  // Esc, other controls, national characters, Backspace at 0
}

void edit_remark(int remark) {
  state::Remark& edited = state::app().menu.remarks.at(static_cast<std::size_t>(remark));
  console::set_cursor(RemarkRow,
                      static_cast<std::uint8_t>(FirstRemarkColumn + PatternColumnStep * remark));
  console::print_counted(edited.length, edited.text.data());  // the cursor ends after it

  for (;;) {
    const std::uint16_t key = pc::bios::read_keystroke();
    switch (classify_remark_key(key, edited.length)) {
      case RemarkKey::Ignored:
        break;
      case RemarkKey::Typed: {
        const auto character = static_cast<char>(key & 0xFF);
        // No end mark is stored; the length alone says where the remark ends.
        edited.text[edited.length] = character;
        console::put_char(character);
        ++edited.length;
        break;
      }
      case RemarkKey::Erased:
        --edited.length;
        // Backspace only moves the cursor, so a blank covers the character and a second Backspace
        // returns to its place.
        console::put_char(Backspace);
        console::put_char(' ');
        console::put_char(Backspace);
        break;
      case RemarkKey::Done:
        console::hide_cursor();
        state::menu_resume();  // the edited remark is already on the screen
    }
  }
}

}  // namespace shell
