/*
 * Turns a text script into steps stamped with absolute machine times. Loading reads a bounded
 * regular file into memory and hands it to the parser, which cuts it into lines and gives each
 * command to a LineParser that carries the running time and the steps so far. The first bad line
 * ends the parse with its number in the message, and no partial script is returned.
 */
#include "host/key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/shown_text.h"
#include "host/us_keyboard.h"

namespace host {

namespace {

// Bounds a single wait: 1e7 seconds is 1e16 nanoseconds, well within the long long that llround
// returns.
constexpr double MaxWaitSeconds = 1e7;

// Stripping '\r' as well lets scripts with CRLF line ends parse. Text of nothing but blanks gives
// an empty view.
std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The character check comes first because from_chars alone would also take a minus sign, "inf" or
// "nan". The end check then refuses "1.2.3", which parses only up to "1.2". "0.25" gives
// 250000000.
std::optional<pc::Nanoseconds> parse_seconds(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) {
    return std::nullopt;
  }
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc{} || end != text.data() + text.size() || seconds > MaxWaitSeconds) {
    return std::nullopt;
  }
  return static_cast<pc::Nanoseconds>(std::llround(seconds * 1e9));
}

// A character of the script as a message shows it: itself, or its byte where it is not text.
std::string shown_character(std::string_view text) {
  // The text must not be empty, as its first byte is read whatever the length found.
  const std::size_t length = common::utf8_length(text);
  const auto byte = static_cast<unsigned char>(text[0]);
  if (length == 0 || (length == 1 && (byte < 0x20 || byte == 0x7F))) {
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%02X", byte);
    return std::string("the byte ") + hex.data();
  }
  return "the character '" + std::string(text.substr(0, length)) + "'";
}

// Commands add to `script` in order and only `wait` moves `now`, so step times never decrease:
// wait 1, a key, wait 0.5, a dump puts the key at 1000000000 and the dump at 1500000000.
struct LineParser {
  pc::Nanoseconds now = 0;
  KeyScript script;

  void press(std::vector<std::uint8_t> codes) {
    script.steps.push_back({now, ScriptKeys{std::move(codes)}});
  }

  // Done when the line was taken; otherwise, what is wrong with it.
  common::Result<void> take(std::string_view command, std::string_view argument) {
    if (command == "wait") {
      const std::optional<pc::Nanoseconds> delay = parse_seconds(argument);
      if (!delay) {
        return common::Failure{"wait needs a number of seconds, not " +
                               common::quoted(argument, '\'')};
      }
      now += *delay;
      return {};
    }
    if (command == "key" || command == "down" || command == "up") {
      const std::optional<PcKey> key = key_named(argument);
      if (!key) {
        return common::Failure{"unknown key name " + common::quoted(argument, '\'')};
      }
      if (command == "down") {
        press(make_codes(*key));
      } else if (command == "up") {
        press(break_codes(*key));
      } else {
        // Press and release go into one step, so both carry the same time; holding a key for a
        // while takes `down`, `wait` and `up`.
        std::vector<std::uint8_t> codes = make_codes(*key);
        const std::vector<std::uint8_t> release = break_codes(*key);
        codes.insert(codes.end(), release.begin(), release.end());
        press(std::move(codes));
      }
      return {};
    }
    if (command == "type") {
      std::vector<std::uint8_t> codes;
      // Looked up byte by byte, but a failure passes on the rest of the text so that the message
      // can show a whole multi-byte character. Nothing is added to the script until every
      // character has been found.
      for (std::size_t i = 0; i < argument.size(); ++i) {
        const std::optional<TypedCharacter> typed = key_for_character(argument[i]);
        if (!typed) {
          return common::Failure{"no key types " + shown_character(argument.substr(i))};
        }
        const std::vector<std::uint8_t> more = codes_for_typing(*typed);
        codes.insert(codes.end(), more.begin(), more.end());
      }
      press(std::move(codes));
      return {};
    }
    if (command == "dump") {
      if (argument.empty()) {
        return common::Failure{"dump needs a file name"};
      }
      script.steps.push_back({now, ScriptDump{std::string(argument)}});
      return {};
    }
    return common::Failure{"unknown command " + common::quoted(command, '\'')};
  }
};

}  // namespace

common::Result<KeyScript> parse_key_script(std::string_view text, std::string_view origin) {
  LineParser parser;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end_of_line = text.find('\n');
    std::string_view line = text.substr(0, end_of_line);
    text =
        end_of_line == std::string_view::npos ? std::string_view{} : text.substr(end_of_line + 1);
    // `type` takes its text as it stands, so a '#' there is a character; elsewhere a comment.
    line = trim(line);
    // Only the first blank separates command from argument, so for `type` any further blanks
    // before the text are typed too.
    const std::size_t space = line.find_first_of(" \t");
    const std::string_view command = line.substr(0, space);
    std::string_view argument =
        space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    // Blank and comment lines have already been counted, which keeps the numbers in messages
    // matching the file.
    if (command.empty() || command[0] == '#') {
      continue;
    }
    if (command != "type") {
      argument = trim(argument.substr(0, argument.find('#')));
    }
    if (const auto taken = parser.take(command, argument); !taken) {
      return common::Result<KeyScript>::failure(std::string(origin) + ":" +
                                                std::to_string(line_number) + ": " + taken.error());
    }
  }
  // Includes waits after the last step: a key followed by "wait 2" ends at 2000000000 although its
  // only step is at 0.
  parser.script.end = parser.now;
  return parser.script;
}

common::Result<KeyScript> load_key_script(const std::string& path) {
  using Loaded = common::Result<KeyScript>;
  // Not blocking on a FIFO, not reading a device without end: a script is a file of its own.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return Loaded::failure("cannot read the key script " +
                           common::shown_text(path, common::MostShownPathBytes) + ": " +
                           std::strerror(errno));
  }
  struct stat status {};
  std::string text;
  std::string problem;
  // Checks the opened descriptor rather than the path, so the file examined is the very one read
  // below.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    problem = "is not a regular file";
  } else if (status.st_size > static_cast<off_t>(MaxKeyScriptBytes)) {
    problem = "is larger than " + std::to_string(MaxKeyScriptBytes / 1024) + " KiB";
  } else {
    // Read to one byte past the bound, in case the file grows while it is read.
    text.resize(MaxKeyScriptBytes + 1);
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      // A signal arriving before any data is no failure, so the read is tried again; zero means
      // the end of the file.
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        problem = std::string("cannot be read: ") + std::strerror(errno);
      }
      if (n <= 0) {
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    // Only a file beyond the bound can fill the extra byte; one of exactly 1048576 bytes passes.
    if (problem.empty() && done > MaxKeyScriptBytes) {
      problem = "is larger than " + std::to_string(MaxKeyScriptBytes / 1024) + " KiB";
    }
  }
  ::close(fd);
  // Failures after the opening are gathered in `problem` so that every path closes the descriptor
  // first.
  if (!problem.empty()) {
    return Loaded::failure("the key script " +
                           common::shown_text(path, common::MostShownPathBytes) + " " + problem);
  }
  return parse_key_script(text, common::shown_text(path, common::MostShownPathBytes));
}

}  // namespace host
