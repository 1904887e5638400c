#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "pc/clock.h"

namespace host {

struct ScriptKeys {
  std::vector<std::uint8_t> scan_codes;
};

struct ScriptDump {
  std::string path;
};

// One thing the script does at a machine time.
struct ScriptStep {
  pc::Nanoseconds at;
  std::variant<ScriptKeys, ScriptDump> action;
};

struct KeyScript {
  std::vector<ScriptStep> steps;
  pc::Nanoseconds end = 0;  // the time of the last command
};

// One command a line; '#' starts a comment:
//   wait SECONDS | key NAME | down NAME | up NAME | type TEXT | dump PATH
// `origin` names the script in messages ("keys.txt:3: ...").
common::Result<KeyScript> parse_key_script(std::string_view text, std::string_view origin);

// A script is a regular file of at most this many bytes; anything else is refused.
inline constexpr std::size_t MaxKeyScriptBytes = 1024 * 1024;

// Reads and parses the script at `path`.
common::Result<KeyScript> load_key_script(const std::string& path);

}  // namespace host
