/*
 * Feeds terminal bytes to TerminalInput and checks the PC keyboard scan codes that come out. Plain
 * terminals report presses only, so the decoder makes up the releases; with the kitty protocol's
 * release reports it passes on real presses and releases. Bytes that may be the start of a longer
 * sequence are held until more arrive or timeout_passed() is called. Ctrl+F12 sets power_off and
 * its F12 codes are withheld.
 */
#include "host/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

using Codes = std::vector<std::uint8_t>;

// A release is the press code with 0x80 added: 0x1E and 0x9E for the letter a. Extended keys put
// 0xE0 before both. The bytes are a std::string because Ctrl+Space is a zero byte, which would end
// a C string.
struct Case {
  const char* what;
  std::string bytes;
  Codes codes;
};

// Bytes that a terminal sends without release reports, each complete without any timeout.
const std::vector<Case> PressOnlyCases = {
    {"letter", "a", {0x1E, 0x9E}},
    {"capital letter: Shift around it", "A", {0x2A, 0x1E, 0x9E, 0xAA}},
    {"digit", "1", {0x02, 0x82}},
    {"shifted digit", "!", {0x2A, 0x02, 0x82, 0xAA}},
    {"punctuation", "/", {0x35, 0xB5}},
    {"shifted punctuation", "~", {0x2A, 0x29, 0xA9, 0xAA}},
    {"space", " ", {0x39, 0xB9}},
    {"two keys", "ok", {0x18, 0x98, 0x25, 0xA5}},
    {"Enter", "\r", {0x1C, 0x9C}},
    {"Tab", "\t", {0x0F, 0x8F}},
    {"Backspace as DEL", "\x7f", {0x0E, 0x8E}},
    {"Backspace as BS", "\x08", {0x0E, 0x8E}},
    {"Ctrl+C is a key, not a signal", "\x03", {0x1D, 0x2E, 0xAE, 0x9D}},
    {"Ctrl+A", "\x01", {0x1D, 0x1E, 0x9E, 0x9D}},
    {"Ctrl+J", "\x0a", {0x1D, 0x24, 0xA4, 0x9D}},
    {"Ctrl+Z", "\x1a", {0x1D, 0x2C, 0xAC, 0x9D}},
    {"Ctrl+Space", std::string(1, '\0'), {0x1D, 0x39, 0xB9, 0x9D}},
    {"Ctrl+backslash", "\x1c", {0x1D, 0x2B, 0xAB, 0x9D}},
    {"Ctrl+minus", "\x1f", {0x1D, 0x0C, 0x8C, 0x9D}},
    {"Up", "\x1b[A", {0xE0, 0x48, 0xE0, 0xC8}},
    {"Down in cursor key mode", "\x1bOB", {0xE0, 0x50, 0xE0, 0xD0}},
    {"Right", "\x1b[C", {0xE0, 0x4D, 0xE0, 0xCD}},
    {"Left", "\x1b[D", {0xE0, 0x4B, 0xE0, 0xCB}},
    {"PgUp", "\x1b[5~", {0xE0, 0x49, 0xE0, 0xC9}},
    {"PgDn", "\x1b[6~", {0xE0, 0x51, 0xE0, 0xD1}},
    {"Home", "\x1b[H", {0xE0, 0x47, 0xE0, 0xC7}},
    {"Home as tmux sends it", "\x1b[1~", {0xE0, 0x47, 0xE0, 0xC7}},
    {"End", "\x1b[F", {0xE0, 0x4F, 0xE0, 0xCF}},
    {"End as tmux sends it", "\x1b[4~", {0xE0, 0x4F, 0xE0, 0xCF}},
    {"Insert", "\x1b[2~", {0xE0, 0x52, 0xE0, 0xD2}},
    {"Delete", "\x1b[3~", {0xE0, 0x53, 0xE0, 0xD3}},
    {"F1", "\x1bOP", {0x3B, 0xBB}},
    {"F4", "\x1bOS", {0x3E, 0xBE}},
    {"F5", "\x1b[15~", {0x3F, 0xBF}},
    {"F10", "\x1b[21~", {0x44, 0xC4}},
    {"F11", "\x1b[23~", {0x57, 0xD7}},
    {"F12", "\x1b[24~", {0x58, 0xD8}},
    {"modified F1", "\x1b[1;2P", {0x2A, 0x3B, 0xBB, 0xAA}},
    {"Shift+Up", "\x1b[1;2A", {0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xAA}},
    {"Ctrl+Right", "\x1b[1;5C", {0x1D, 0xE0, 0x4D, 0xE0, 0xCD, 0x9D}},
    {"Ctrl+Alt+Delete", "\x1b[3;7~", {0x1D, 0x38, 0xE0, 0x53, 0xE0, 0xD3, 0xB8, 0x9D}},
    {"Shift+Tab", "\x1b[Z", {0x2A, 0x0F, 0x8F, 0xAA}},
    {"Alt+x", "\x1bx", {0x38, 0x2D, 0xAD, 0xB8}},
    {"Alt+X", "\x1bX", {0x38, 0x2A, 0x2D, 0xAD, 0xAA, 0xB8}},
    {"Alt+Ctrl+A", "\x1b\x01", {0x1D, 0x38, 0x1E, 0x9E, 0xB8, 0x9D}},
    {"Alt+Enter", "\x1b\r", {0x38, 0x1C, 0x9C, 0xB8}},
    {"Ctrl+Shift+F12 is not the host key", "\x1b[24;6~", {0x1D, 0x2A, 0x58, 0xD8, 0xAA, 0x9D}},
    {"a character a US keyboard cannot type", "\xC3\xA9", {}},
    {"a sequence naming no key", "\x1b[200~", {}},
    {"a device attributes reply", "\x1b[?62;22c", {}},
    {"a broken sequence is dropped and the stray byte read",
     "\x1b[1\x01",
     {0x1D, 0x1E, 0x9E, 0x9D}},
};

// Modifiers go down in the order Ctrl, Alt, Shift and come up in reverse. In a sequence their
// parameter is one more than the sum of Shift 1, Alt 2 and Ctrl 4, so the 7 in ESC [3;7~ means
// Ctrl and Alt around Delete.
TEST(TerminalInput, PressOnlyTerminalGivesMakeThenBreak) {
  for (const Case& c : PressOnlyCases) {
    // A new decoder for each case keeps held bytes and the protocol state from leaking into the
    // next.
    TerminalInput input;
    const KeyboardInput got = input.feed(c.bytes);
    EXPECT_EQ(got.scan_codes, c.codes) << c.what;
    EXPECT_FALSE(got.power_off) << c.what;
    EXPECT_FALSE(input.has_pending()) << c.what;
  }
}

TEST(TerminalInput, CtrlF12PowersOffAndIsNeverPassedOn) {
  // Caps Lock adds 64 to the modifier sum: 1 + 4 + 64 = 69 has to count as Ctrl just as 5 does.
  // The letters around the sequence show that the rest of the input still gets through.
  for (const std::string bytes : {"\x1b[24;5~", "\x1b[24;69~" /* with Caps Lock on */}) {
    TerminalInput input;
    const KeyboardInput got = input.feed("a" + bytes + "b");
    EXPECT_TRUE(got.power_off) << bytes;
    EXPECT_EQ(got.scan_codes, (Codes{0x1E, 0x9E, 0x30, 0xB0})) << bytes;
  }
}

// Input whose first byte is ESC and that could still grow into a longer sequence.
struct HeldCase {
  const char* what;
  std::string bytes;
  Codes at_once;
  Codes after_timeout;
};

TEST(TerminalInput, EscapePrefixWaitsForMoreBytesOrTheTimeout) {
  const std::vector<HeldCase> cases = {
      {"lone Esc", "\x1b", {}, {0x01, 0x81}},
      {"Alt+[", "\x1b[", {}, {0x38, 0x1A, 0x9A, 0xB8}},
      {"Alt+Shift+O", "\x1bO", {}, {0x38, 0x2A, 0x18, 0x98, 0xAA, 0xB8}},
      {"a key before a lone Esc", "q\x1b", {0x10, 0x90}, {0x01, 0x81}},
      {"Esc twice", "\x1b\x1b", {0x01, 0x81}, {0x01, 0x81}},
      {"a sequence cut short names nothing", "\x1b[1;5", {}, {}},
  };
  // A second ESC settles the first as a key of its own and is then held itself. After the timeout
  // a bare ESC [ or ESC O is read as Alt with that character, but a sequence that already has
  // parameters is dropped.
  for (const HeldCase& c : cases) {
    TerminalInput input;
    EXPECT_EQ(input.feed(c.bytes).scan_codes, c.at_once) << c.what;
    EXPECT_TRUE(input.has_pending()) << c.what;
    EXPECT_EQ(input.timeout_passed().scan_codes, c.after_timeout) << c.what;
    EXPECT_FALSE(input.has_pending()) << c.what;
  }
}

TEST(TerminalInput, SequenceSplitAcrossReadsIsOneKey) {
  const std::string sequence = "\x1b[1;5C";
  const Codes ctrl_right{0x1D, 0xE0, 0x4D, 0xE0, 0xCD, 0x9D};
  // Tries all five cuts of the six bytes. No timeout is reported between the two reads, so the
  // first part has to be kept and joined to the second.
  for (std::size_t split = 1; split < sequence.size(); ++split) {
    TerminalInput input;
    Codes got = input.feed(sequence.substr(0, split)).scan_codes;
    const Codes rest = input.feed(sequence.substr(split)).scan_codes;
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, ctrl_right) << "split after " << split;
  }
}

TEST(TerminalInput, EscFollowedBySequenceIsEscThenTheKey) {
  TerminalInput input;
  EXPECT_EQ(input.feed("\x1b\x1b[A").scan_codes, (Codes{0x01, 0x81, 0xE0, 0x48, 0xE0, 0xC8}));
}

// The terminal's reply with the flags it granted: 11 is 1 for unambiguous codes, 2 for event types
// and 8 for all keys as reports.
constexpr const char* GrantedAll = "\x1b[?11u";

// With event types and all keys reported, every press and release is its own report.
TEST(TerminalInput, KittyReportsBecomeRealMakeAndBreak) {
  // After the colon 1 is a press, 2 a repeat and 3 a release. A repeat sends the press code again,
  // as a PC keyboard does. Modifier keys have reports of their own here, so the modifier parameter
  // must not add codes, or Shift would be pressed twice.
  const std::vector<Case> cases = {
      {"a pressed", "\x1b[97u", {0x1E}},
      {"a pressed, explicit event", "\x1b[97;1:1u", {0x1E}},
      {"a repeated", "\x1b[97;1:2u", {0x1E}},
      {"a released", "\x1b[97;1:3u", {0x9E}},
      {"Shift pressed", "\x1b[57441;2u", {0x2A}},
      {"a with Shift held adds no Shift of its own", "\x1b[97;2u", {0x1E}},
      {"Shift released", "\x1b[57441;1:3u", {0xAA}},
      {"right Ctrl", "\x1b[57448;5u", {0xE0, 0x1D}},
      {"left Alt released", "\x1b[57443;1:3u", {0xB8}},
      {"Esc without any timeout", "\x1b[27u", {0x01}},
      {"Esc released", "\x1b[27;1:3u", {0x81}},
      {"Enter", "\x1b[13u", {0x1C}},
      {"Backspace released", "\x1b[127;1:3u", {0x8E}},
      {"Up released", "\x1b[1;1:3A", {0xE0, 0xC8}},
      {"PgDn pressed", "\x1b[6~", {0xE0, 0x51}},
      {"F3 in its kitty form", "\x1b[13~", {0x3D}},
      {"keypad 0", "\x1b[57399u", {0x52}},
      {"keypad Enter", "\x1b[57414u", {0xE0, 0x1C}},
      {"Caps Lock", "\x1b[57358u", {0x3A}},
      {"Ctrl+F12 released is swallowed too", "\x1b[24;5:3~", {}},
      {"pasted text still comes as bytes", "A", {0x2A, 0x1E, 0x9E, 0xAA}},
  };
  for (const Case& c : cases) {
    TerminalInput input;
    // The reply is not a key and gives no codes, but it has to come first, because it switches the
    // decoder to real releases.
    EXPECT_EQ(input.feed(GrantedAll).scan_codes, Codes{});
    ASSERT_TRUE(input.has_release_reports());
    EXPECT_EQ(input.feed(c.bytes).scan_codes, c.codes) << c.what;
    EXPECT_FALSE(input.has_pending()) << c.what;
  }
}

TEST(TerminalInput, KittyCtrlF12PressPowersOff) {
  TerminalInput input;
  input.feed(GrantedAll);
  const KeyboardInput got = input.feed("\x1b[57442;5u\x1b[24;5:1~");
  EXPECT_TRUE(got.power_off);
  EXPECT_EQ(got.scan_codes, Codes{0x1D});  // the Ctrl press reached the machine, F12 did not
}

// Only disambiguation granted: reports are unambiguous but carry no releases.
TEST(TerminalInput, KittyWithoutEventTypesGivesMakeThenBreak) {
  // Modifiers are not reported by themselves at this level, so they are built from the parameter
  // again: 4 is 1 + Shift 1 + Alt 2. The release follows the press at once, so a later release
  // report has nothing left to do.
  const std::vector<Case> cases = {
      {"Esc", "\x1b[27u", {0x01, 0x81}},
      {"Ctrl+a", "\x1b[97;5u", {0x1D, 0x1E, 0x9E, 0x9D}},
      {"Alt+Shift+a", "\x1b[97;4u", {0x38, 0x2A, 0x1E, 0x9E, 0xAA, 0xB8}},
      {"a release is ignored", "\x1b[97;1:3u", {}},
  };
  for (const Case& c : cases) {
    TerminalInput input;
    input.feed("\x1b[?1u");
    ASSERT_FALSE(input.has_release_reports());
    EXPECT_EQ(input.feed(c.bytes).scan_codes, c.codes) << c.what;
  }
}

TEST(TerminalInput, EventTypesWithoutAllKeysAreNotTrustedForReleases) {
  TerminalInput input;
  // Flags 1 and 2 without 8: ordinary text keys still arrive as plain characters with no release.
  // A decoder that waited for one would leave the key held down, so it must go on making releases
  // itself.
  input.feed("\x1b[?3u");
  EXPECT_FALSE(input.has_release_reports());
}

}  // namespace
}  // namespace host
