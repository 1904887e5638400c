#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/us_keyboard.h"

namespace host {

// What a run of terminal input means for the PC keyboard.
struct KeyboardInput {
  std::vector<std::uint8_t> scan_codes;  // set 1, make and break, 0xE0 before grey keys
  bool power_off = false;                // the host key (Ctrl+F12) was pressed
  bool operator==(const KeyboardInput&) const = default;
};

// Turns the bytes a terminal sends into PC scan codes. Pure: the caller reads the terminal and
// keeps the time.
//
// A terminal that only reports presses gives each key as its make code followed at once by its
// break code, with Ctrl, Alt or Shift made and broken around it when the terminal says they were
// held. Esc and Alt+key (ESC then the key) share their first byte, so a lone ESC is held back
// until more bytes come or the caller says that the Esc timeout passed.
//
// A terminal that grants the kitty keyboard protocol's event types and all-keys reports sends
// every press, repeat and release, modifier keys included, and these become real make and
// break codes.
class TerminalInput {
 public:
  // Ask for disambiguated keys, event types and all keys as escape codes.
  static constexpr int RequestedKittyFlags = 0b1011;

  // Bytes as read; an incomplete escape sequence at the end waits for the next call.
  KeyboardInput feed(std::string_view bytes);
  // The Esc timeout passed with no more bytes: what waits is taken as it stands.
  KeyboardInput timeout_passed();
  // Bytes are waiting for more input or for `timeout_passed`.
  bool has_pending() const { return !pending_.empty(); }
  // The terminal granted press, repeat and release reports for every key.
  bool has_release_reports() const;

 private:
  struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
  };
  enum class KeyEvent { press, repeat, release };

  KeyboardInput decode(bool timed_out);
  // Decodes the sequence at the start of `bytes`; returns how many bytes it took, 0 when it
  // needs more.
  std::size_t decode_one(std::string_view bytes, bool timed_out, KeyboardInput& out);
  std::size_t decode_escape(std::string_view bytes, bool timed_out, KeyboardInput& out);
  std::size_t decode_csi(std::string_view bytes, bool timed_out, KeyboardInput& out);
  std::size_t decode_ss3(std::string_view bytes, bool timed_out, KeyboardInput& out);
  void decode_control_sequence(std::string_view body, char final_byte, KeyboardInput& out);
  static void decode_byte(char byte, Modifiers held, KeyboardInput& out);
  // A key the terminal named in a sequence that may carry an event type.
  void reported_key(PcKey key, Modifiers held, KeyEvent event, KeyboardInput& out) const;
  // Make and break, with the held modifiers made before and broken after.
  static void stroke(PcKey key, Modifiers held, KeyboardInput& out);

  std::string pending_;
  int kitty_flags_ = 0;
};

}  // namespace host
