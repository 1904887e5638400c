// libFuzzer target: the key-script parser, on any bytes. A script either parses or comes back
// with one line that names its line; steps never go back in time.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "host/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const common::Result<host::KeyScript> script = host::parse_key_script(text, "fuzz");
  if (!script) {
    assert(script.error().rfind("fuzz:", 0) == 0);
    assert(script.error().find('\n') == std::string::npos);
    return 0;
  }
  pc::Nanoseconds last = 0;
  for (const host::ScriptStep& step : script->steps) {
    assert(step.at >= last && step.at <= script->end);
    last = step.at;
  }
  return 0;
}
