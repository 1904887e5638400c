// libFuzzer target: the MQTT spool on any bytes, as a crash or a disk may leave it. It is read,
// or refused with one line and left as it was; what it holds comes in rising order, and opening
// it rewrites it clean, holding the same messages with no damaged end.
#include <unistd.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "event_outputs/mqtt_spool.h"

namespace {

std::string bytes_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    const char* directory = std::getenv("TMPDIR");
    return std::string(directory != nullptr ? directory : "/tmp") + "/mqtt-spool-fuzz-" +
           std::to_string(::getpid());
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << input;
  }
  const auto read = event_outputs::read_spool_file(path);
  event_outputs::SpoolContents contents;
  {
    auto spool = event_outputs::MqttSpool::open(path, contents);
    assert(spool.ok() == read.ok());
    if (!spool) {
      assert(spool.error().find('\n') == std::string::npos);
      assert(bytes_of(path) == input);
      std::remove(path.c_str());
      return 0;
    }
  }
  std::uint64_t last = 0;
  for (const event_outputs::SpooledMessage& message : read->messages) {
    assert(message.sequence > last || (last == 0 && message.sequence == 0));
    last = message.sequence;
  }
  assert(contents.messages.size() == read->messages.size());
  const auto again = event_outputs::read_spool_file(path);
  assert(again.ok() && again->damaged_bytes == 0);
  assert(again->messages.size() == read->messages.size());
  for (std::size_t index = 0; index < read->messages.size(); ++index) {
    assert(again->messages[index].sequence == read->messages[index].sequence);
    assert(again->messages[index].topic == read->messages[index].topic);
    assert(again->messages[index].payload == read->messages[index].payload);
  }
  std::remove(path.c_str());
  return 0;
}
