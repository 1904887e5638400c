// libFuzzer target: the sound-file decoder that the program's file inputs and quorvel-scan share,
// on any file contents. Whatever the bytes, opening either refuses them in one line or gives a
// decoder whose reads come back within the buffer, in bounded memory, until the end or a failure.
#include <unistd.h>

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "host_files/sound_file_decoder.h"

namespace {

const std::string& fuzz_file() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("quorvel-fuzz-sound-" + std::to_string(getpid())))
          .string();
  return path;
}

// A decoded stream longer than this is not coming from a few kilobytes of input.
constexpr std::size_t MostSamples = 64 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(fuzz_file(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  common::Result<host_files::SoundFileDecoder> decoder =
      host_files::SoundFileDecoder::open(fuzz_file());
  if (!decoder) {
    assert(!decoder.error().empty() && decoder.error().find('\n') == std::string::npos);
    return 0;
  }
  std::array<std::uint8_t, 4096> samples{};
  std::size_t total = 0;
  for (;;) {
    common::Result<std::size_t> read = decoder->read(samples);
    if (!read || *read == 0) {
      break;
    }
    assert(*read <= samples.size());
    total += *read;
    assert(total <= MostSamples);
  }
  return 0;
}
