/*
 * Decodes terminal input in layers: `decode` walks the pending buffer, and `decode_one` sends each
 * item to the escape decoders or straight to `decode_byte`. Plain bytes and SS3 keys end in
 * `stroke`, while CSI keys pass through `reported_key`, which chooses between a whole stroke and
 * separate make and break codes. That choice rests on `kitty_flags_`, set by a terminal reply that
 * arrives among the keys, so it applies from the next key on, even within one call. `decode_one`
 * and the escape decoders return the bytes used; 0 means wait, and cannot occur once the timeout
 * has passed.
 */
#include "host/terminal/terminal_input.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "host/terminal/terminal_keys.h"

namespace host {

namespace {

constexpr char Nul = 0x00;
constexpr char CtrlZ = 0x1A;
constexpr char Backspace = 0x08;
constexpr char Tab = 0x09;
constexpr char CarriageReturn = 0x0D;
constexpr char Escape = 0x1B;
constexpr char FirstPrintable = 0x20;
constexpr char Delete = 0x7F;
constexpr unsigned char FirstNonAscii = 0x80;
constexpr char CsiIntroducer = '[';
constexpr char Ss3Introducer = 'O';
// The controls after Ctrl+Z and the keys a US layout types them with, Ctrl held.
constexpr char FirstControlAfterLetters = 0x1C;
// Indexed by the byte less 0x1C, so the order matters: 0x1C is Ctrl+\, 0x1D Ctrl+], 0x1E Ctrl+6
// and 0x1F Ctrl+-.
constexpr std::string_view KeysOfControlsAfterLetters = "\\]6-";

// A control sequence: parameter and intermediate bytes, then one final byte.
constexpr char FirstBodyByte = 0x20;
constexpr char LastBodyByte = 0x3F;
constexpr char FirstFinalByte = 0x40;
constexpr char LastFinalByte = 0x7E;

bool is_sequence_body(char byte) {
  return byte >= FirstBodyByte && byte <= LastBodyByte;
}
bool is_final_byte(char byte) {
  return byte >= FirstFinalByte && byte <= LastFinalByte;
}
bool is_private_marker(char byte) {
  return byte >= '<' && byte <= '?';
}
bool is_report_character(char byte) {
  return (byte >= '0' && byte <= '9') || byte == ';' || byte == ':';
}

// The cap is applied after each digit, so `value * 10 + 9` stays near ten million and fits an int
// however many digits come.
constexpr int NumberCap = 1'000'000;  // larger numbers name nothing; capping keeps them finite
constexpr int ShiftBit = 0b001;
constexpr int AltBit = 0b010;
constexpr int CtrlBit = 0b100;
constexpr int EventTypesFlag = 0b0010;
constexpr int AllKeysFlag = 0b1000;
constexpr int RepeatEvent = 2;
constexpr int ReleaseEvent = 3;

void append_codes(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& codes) {
  out.insert(out.end(), codes.begin(), codes.end());
}

// "number ; modifiers : event ; text" with every part optional, as both the legacy and the
// kitty forms give them.
struct KeyReport {
  int number = 1;
  int modifiers = 1;
  int event = 1;
};

// Example: "97;5:3" gives number 97, modifiers 5 and event 3. A part left out or empty keeps its
// default of 1, and any byte besides digits, ';' and ':' rejects the whole body.
std::optional<KeyReport> parse_key_report(std::string_view body) {
  if (!std::all_of(body.begin(), body.end(), is_report_character)) {
    return std::nullopt;
  }
  KeyReport report;
  // A null entry is a subfield to skip: in "97:65;2" the 65 is passed over, leaving number 97 and
  // modifiers 2.
  int* fields[2][2] = {{&report.number, nullptr}, {&report.modifiers, &report.event}};
  std::size_t field = 0;
  std::size_t subfield = 0;
  bool digits_seen = false;
  for (const char byte : body) {
    if (byte == ';') {
      ++field;
      subfield = 0;
      digits_seen = false;
    } else if (byte == ':') {
      ++subfield;
      digits_seen = false;
    } else if (field < 2 && subfield < 2 && fields[field][subfield] != nullptr) {
      int& value = *fields[field][subfield];
      // The first digit replaces the default instead of extending it; otherwise "5" would be read
      // as 15.
      value = std::min(NumberCap, (digits_seen ? value * 10 : 0) + (byte - '0'));
      digits_seen = true;
    }
  }
  return report;
}

}  // namespace

KeyboardInput TerminalInput::feed(std::string_view bytes) {
  pending_.append(bytes);
  return decode(false);
}

KeyboardInput TerminalInput::timeout_passed() {
  return decode(true);
}

// Both flags are needed: without all-keys reports, text keys still come as plain bytes that carry
// no release. False until the terminal's reply has been decoded.
bool TerminalInput::has_release_reports() const {
  return (kitty_flags_ & EventTypesFlag) != 0 && (kitty_flags_ & AllKeysFlag) != 0;
}

KeyboardInput TerminalInput::decode(bool timed_out) {
  KeyboardInput out;
  std::size_t at = 0;
  while (at < pending_.size()) {
    const std::size_t used = decode_one(std::string_view(pending_).substr(at), timed_out, out);
    if (used == 0) {
      break;
    }
    at += used;
  }
  // Erased only after the loop, because the decoders are given views into `pending_`. What stays
  // is the unfinished sequence that the next `feed` extends.
  pending_.erase(0, at);
  return out;
}

std::size_t TerminalInput::decode_one(std::string_view bytes, bool timed_out, KeyboardInput& out) {
  if (bytes.front() == Escape) {
    return decode_escape(bytes, timed_out, out);
  }
  decode_byte(bytes.front(), {}, out);
  return 1;
}

std::size_t TerminalInput::decode_escape(std::string_view bytes, bool timed_out,
                                         KeyboardInput& out) {
  if (bytes.size() == 1) {
    if (!timed_out) {
      return 0;
    }
    stroke(pc_keys::Escape, {}, out);
    return 1;
  }
  switch (bytes[1]) {
    case CsiIntroducer:
      return decode_csi(bytes, timed_out, out);
    case Ss3Introducer:
      return decode_ss3(bytes, timed_out, out);
    case Escape:
      // Esc pressed twice; the second may start a sequence of its own.
      stroke(pc_keys::Escape, {}, out);
      return 1;
    default:
      // ESC then a byte is that key with Alt: ESC 0x0D gives Alt+Enter.
      decode_byte(bytes[1], {.alt = true}, out);
      return 2;
  }
}

std::size_t TerminalInput::decode_csi(std::string_view bytes, bool timed_out, KeyboardInput& out) {
  constexpr std::size_t BodyStart = 2;
  std::size_t at = BodyStart;
  while (at < bytes.size() && is_sequence_body(bytes[at])) {
    ++at;
  }
  if (at == bytes.size()) {
    if (!timed_out) {
      return 0;
    }
    // ESC [ with nothing after it before the timeout was Alt+[ typed by hand.
    if (at == BodyStart) {
      decode_byte(CsiIntroducer, {.alt = true}, out);
    }
    // Otherwise a sequence cut short, which names no key.
    return at;
  }
  if (!is_final_byte(bytes[at])) {
    // A broken sequence: drop it, and let the stray byte be read on its own.
    return at;
  }
  decode_control_sequence(bytes.substr(BodyStart, at - BodyStart), bytes[at], out);
  return at + 1;
}

std::size_t TerminalInput::decode_ss3(std::string_view bytes, bool timed_out, KeyboardInput& out) {
  if (bytes.size() == 2) {
    if (!timed_out) {
      return 0;
    }
    decode_byte(Ss3Introducer, {.alt = true}, out);
    return 2;
  }
  if (const std::optional<PcKey> key = key_for_final_letter(bytes[2])) {
    stroke(*key, {}, out);
  }
  // An unknown letter is consumed too, so that it is not typed as text.
  return 3;
}

void TerminalInput::decode_control_sequence(std::string_view body, char final_byte,
                                            KeyboardInput& out) {
  if (!body.empty() && is_private_marker(body.front())) {
    // Replies to our queries; the only one that matters tells which kitty flags are on.
    if (body.front() == '?' && final_byte == 'u') {
      if (const std::optional<KeyReport> flags = parse_key_report(body.substr(1))) {
        // A reply body of "?11" stores 11, binary 1011, which has both bits that
        // `has_release_reports` tests.
        kitty_flags_ = flags->number;
      }
    }
    return;
  }
  const std::optional<KeyReport> report = parse_key_report(body);
  if (!report) {
    return;
  }
  // The modifiers are sent as 1 plus the bits: 5 gives 4, Ctrl alone. A sent 0 is clamped, since
  // -1 has every bit set and would hold all three keys.
  const int modifier_bits = std::max(0, report->modifiers - 1);
  Modifiers held{.shift = (modifier_bits & ShiftBit) != 0,
                 .alt = (modifier_bits & AltBit) != 0,
                 .ctrl = (modifier_bits & CtrlBit) != 0};
  std::optional<PcKey> key;
  switch (final_byte) {
    case '~':
      key = key_for_tilde_number(report->number);
      break;
    case 'u':
      key = key_for_kitty_number(report->number);
      break;
    case 'Z':  // the legacy Shift+Tab
      key = pc_keys::Tab;
      held.shift = true;
      break;
    default:
      key = key_for_final_letter(final_byte);
      break;
  }
  if (!key) {
    return;
  }
  // Any event number other than 2 or 3 counts as a press.
  const KeyEvent event = report->event == ReleaseEvent  ? KeyEvent::release
                         : report->event == RepeatEvent ? KeyEvent::repeat
                                                        : KeyEvent::press;
  reported_key(*key, held, event, out);
}

void TerminalInput::decode_byte(char byte, Modifiers held, KeyboardInput& out) {
  switch (byte) {
    case CarriageReturn:
      stroke(pc_keys::Enter, held, out);
      return;
    case Tab:
      stroke(pc_keys::Tab, held, out);
      return;
    case Backspace:
    case Delete:
      stroke(pc_keys::Backspace, held, out);
      return;
    default:
      break;
  }
  // The cast matters where char is signed: such bytes would be negative and pass for controls
  // below.
  if (static_cast<unsigned char>(byte) >= FirstNonAscii) {
    return;  // UTF-8 of a character that a US PC keyboard cannot type
  }
  // Set before the Nul test, so that byte 0 becomes Ctrl+Space.
  held.ctrl = held.ctrl || byte < FirstPrintable;
  if (byte == Nul) {
    stroke(pc_keys::Space, held, out);
    return;
  }
  char typed_character = byte;
  if (byte <= CtrlZ) {
    // 0x03 gives 'a' + 2, so Ctrl+C.
    typed_character = static_cast<char>('a' + byte - 1);
  } else if (byte < FirstPrintable) {
    // The index starts at 0 because ESC (0x1B), the one control between the two ranges, is taken
    // by the callers and never gets here.
    typed_character =
        KeysOfControlsAfterLetters[static_cast<std::size_t>(byte - FirstControlAfterLetters)];
  }
  if (const std::optional<TypedCharacter> typed = key_for_character(typed_character)) {
    held.shift = held.shift || typed->shifted;
    stroke(typed->key, held, out);
  }
}

void TerminalInput::reported_key(PcKey key, Modifiers held, KeyEvent event,
                                 KeyboardInput& out) const {
  if (key == pc_keys::F12 && held.ctrl && !held.alt && !held.shift) {
    // The host's own key: it powers the machine off and the program never sees it.
    out.power_off = out.power_off || event == KeyEvent::press;
    return;
  }
  if (!has_release_reports()) {
    // `stroke` already includes the break, so a release adds nothing, while a repeat becomes
    // another full stroke.
    if (event != KeyEvent::release) {
      stroke(key, held, out);
    }
    return;
  }
  // The terminal reports modifier keys as keys of their own, so `held` adds nothing here.
  append_codes(out.scan_codes, event == KeyEvent::release ? break_codes(key) : make_codes(key));
}

void TerminalInput::stroke(PcKey key, Modifiers held, KeyboardInput& out) {
  // Made in this order and broken in reverse, so the modifiers enclose the key: Alt+Enter gives 38
  // 1C 9C B8 in hex.
  const std::array<std::pair<bool, PcKey>, 3> modifier_keys{{
      {held.ctrl, pc_keys::Ctrl},
      {held.alt, pc_keys::Alt},
      {held.shift, pc_keys::Shift},
  }};
  for (const auto& [down, modifier] : modifier_keys) {
    if (down) {
      append_codes(out.scan_codes, make_codes(modifier));
    }
  }
  append_codes(out.scan_codes, make_codes(key));
  append_codes(out.scan_codes, break_codes(key));
  for (auto it = modifier_keys.rbegin(); it != modifier_keys.rend(); ++it) {
    if (it->first) {
      append_codes(out.scan_codes, break_codes(it->second));
    }
  }
}

}  // namespace host
