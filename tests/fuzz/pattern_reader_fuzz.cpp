// libFuzzer target: the program's pattern reader over the DOS files, on any file contents at
// pattern1.wav. It runs as at start-up and before a comparison: the availability refresh, then
// reading the samples of a file it found valid, on a machine in virtual time.
#include <unistd.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "patterns/pattern_files.h"
#include "pc/machine.h"
#include "state/app_state.h"

namespace {

std::filesystem::path fuzz_directory() {
  static const std::filesystem::path directory = [] {
    const std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("quorvel-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path directory = fuzz_directory();
  std::ofstream(directory / "pattern1.wav", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  pc::MachineConfig config;
  config.clock = pc::ClockMode::Virtual;
  config.cards.clear();
  config.directory = directory;
  auto machine = pc::Machine::create(config);
  assert(machine.ok());
  (*machine)->run([size] {
    state::load_app_state();
    patterns::refresh_pattern_availability();
    const bool present = (state::app().menu.patterns_present & 1) != 0;
    assert(present == (size == 18'476));
    if (present) {
      patterns::read_pattern_file("pattern1.wav");
    }
  });
  return 0;
}
