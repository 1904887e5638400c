/*
 * Checks the reading of key scripts: the text is parsed into steps that hold a time and either
 * scan codes or a dump path, and a bad line gives a one-line message instead. Most tests parse
 * strings directly; one goes through the file system to see which kinds and sizes of file are
 * accepted.
 */
#include "host/key_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace std::string_literals;

using Codes = std::vector<std::uint8_t>;

// std::get throws if the step is a dump, so a step of the wrong kind fails the test.
Codes codes_of(const host::ScriptStep& step) {
  return std::get<host::ScriptKeys>(step.action).scan_codes;
}

TEST(KeyScript, CommandsBecomeTimedSteps) {
  const auto script = host::parse_key_script(
      "# start-up\n"
      "wait 2.5\n"
      "key Enter   # the prompt\n"
      "down Shift\n"
      "up Shift\n"
      "wait 0.25\n"
      "key Up\n"
      "key F10\n"
      "type aB #\n"
      "dump out/screen.txt\n",
      "keys.txt");
  ASSERT_TRUE(script.ok()) << script.error();
  const auto& steps = script.value().steps;
  // Waits and comments make no step of their own: the five key lines, the typed text and the dump
  // make seven.
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[0].at, 2'500'000'000u);
  EXPECT_EQ(codes_of(steps[0]), (Codes{0x1C, 0x9C}));
  EXPECT_EQ(codes_of(steps[1]), (Codes{0x2A}));
  EXPECT_EQ(codes_of(steps[2]), (Codes{0xAA}));
  // Waits add up in nanoseconds, 2.5 s and 0.25 s, and the keys between them take no script time.
  EXPECT_EQ(steps[3].at, 2'750'000'000u);
  EXPECT_EQ(codes_of(steps[3]), (Codes{0xE0, 0x48, 0xE0, 0xC8}));
  EXPECT_EQ(codes_of(steps[4]), (Codes{0x44, 0xC4}));
  // Reads as a, Shift with b, space, Shift with 3. Shift, 0x2A and 0xAA, is pressed anew around
  // each character that needs it, and on a type line # is text, not a comment.
  EXPECT_EQ(codes_of(steps[5]),
            (Codes{0x1E, 0x9E, 0x2A, 0x30, 0xB0, 0xAA, 0x39, 0xB9, 0x2A, 0x04, 0x84, 0xAA}));
  EXPECT_EQ(std::get<host::ScriptDump>(steps[6].action).path, "out/screen.txt");
  EXPECT_EQ(script.value().end, 2'750'000'000u);
}

// Each bad line is named with what is wrong with it; what the line holds is shown escaped and
// cut, so that a script can neither drive the terminal through a message nor fill it.
TEST(KeyScript, BadLinesAreNamedByLine) {
  const std::string megabyte(1 << 20, 'a');
  // Some literals are written with care: the s suffix keeps the text after a NUL, the split after
  // \x9b stops the escape from taking in the digits 31, and the octal escapes end after three
  // digits, which leaves the 1 as a character. A whole UTF-8 character is shown as such, while a
  // lone 0xC3 or 0xFF is named as a byte.
  const std::pair<std::string, std::string> cases[] = {
      {"wait 1\nkey Enterr\n", "keys.txt:2: unknown key name 'Enterr'"},
      {"wait -1\n", "keys.txt:1: wait needs a number of seconds, not '-1'"},
      {"wait\n", "keys.txt:1: wait needs a number of seconds, not ''"},
      {"press x\n", "keys.txt:1: unknown command 'press'"},
      {"\n\ntype caf\xc3\xa9\n", "keys.txt:3: no key types the character '\xc3\xa9'"},
      {"type \342\202\2541\n", "keys.txt:1: no key types the character '\xe2\x82\xac'"},
      {"type a\xff\n", "keys.txt:1: no key types the byte 0xFF"},
      {"type a\xc3\n", "keys.txt:1: no key types the byte 0xC3"},
      {"type a\x01\n", "keys.txt:1: no key types the byte 0x01"},
      {"dump\n", "keys.txt:1: dump needs a file name"},
      {"key F11\n", "keys.txt:1: unknown key name 'F11'"},
      {"key \x1b[2J\x07\n", "keys.txt:1: unknown key name '\\x1b[2J\\x07'"},
      {"wait 1\0\n"s, "keys.txt:1: wait needs a number of seconds, not '1\\x00'"},
      {"\x1b]2;owned\x07 x\n", "keys.txt:1: unknown command '\\x1b]2;owned\\x07'"},
      {"key \xc2\x9b"
       "31m\n",
       "keys.txt:1: unknown key name '\\xc2\\x9b31m'"},
      {"key " + megabyte + "\n",
       "keys.txt:1: unknown key name '" + std::string(64, 'a') + "\xe2\x80\xa6' (1048576 bytes)"},
      {"wait " + megabyte + "\n", "keys.txt:1: wait needs a number of seconds, not '" +
                                      std::string(64, 'a') + "\xe2\x80\xa6' (1048576 bytes)"},
  };
  for (const auto& [text, message] : cases) {
    const auto script = host::parse_key_script(text, "keys.txt");
    // Cut, since two of the scripts are over a megabyte long.
    ASSERT_FALSE(script.ok()) << text.substr(0, 80);
    EXPECT_EQ(script.error(), message);
  }
}

// A script is a regular file of bounded size; a directory, a device or a FIFO is refused in one
// line, at once.
TEST(KeyScript, OnlyABoundedRegularFileLoads) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("quorvel-keys-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((directory / "fifo").c_str(), 0644), 0);
  std::ofstream(directory / "good") << "wait 1\nkey Enter\n";
  // One byte over the limit, against exactly the limit in the next file. Both hold a single
  // comment line, so size alone decides.
  std::ofstream(directory / "big") << std::string(host::MaxKeyScriptBytes + 1, '#');
  std::ofstream(directory / "bound") << std::string(host::MaxKeyScriptBytes, '#');
  // A null problem means that the file must load; otherwise the text is a part of the expected
  // message.
  const std::pair<std::string, const char*> cases[] = {
      {(directory / "good").string(), nullptr},
      {(directory / "bound").string(), nullptr},
      {directory.string(), "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {(directory / "fifo").string(), "is not a regular file"},
      {(directory / "big").string(), "is larger than 1024 KiB"},
      {(directory / "missing").string(), "cannot read the key script"},
  };
  for (const auto& [path, problem] : cases) {
    SCOPED_TRACE(path);
    const auto loaded = host::load_key_script(path);
    if (problem == nullptr) {
      EXPECT_TRUE(loaded.ok()) << loaded.error();
    } else {
      ASSERT_FALSE(loaded.ok());
      EXPECT_NE(loaded.error().find(problem), std::string::npos) << loaded.error();
      EXPECT_EQ(loaded.error().find('\n'), std::string::npos);
    }
  }
  std::filesystem::remove_all(directory);
}

// Unlike the typed B above, these names give a bare press and release with no Shift around them: c
// is 0x2E and then 0x2E + 0x80 = 0xAE.
TEST(KeyScript, SingleCharacterNamesAreTheirUnshiftedKeys) {
  const auto script = host::parse_key_script("key c\nkey 1\nkey /\n", "k");
  ASSERT_TRUE(script.ok());
  EXPECT_EQ(codes_of(script.value().steps[0]), (Codes{0x2E, 0xAE}));
  EXPECT_EQ(codes_of(script.value().steps[1]), (Codes{0x02, 0x82}));
  EXPECT_EQ(codes_of(script.value().steps[2]), (Codes{0x35, 0xB5}));
}

}  // namespace
