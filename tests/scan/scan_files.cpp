/*
 * Builds WAV files in memory and puts files for the tests into a scratch directory that lives as
 * long as its object. The header is laid down field by field through the two append helpers, so
 * the order of the calls is the file's layout.
 */
#include "scan_files.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace scan_testing {

namespace {

void append(Bytes& bytes, const char* tag) {
  for (int character = 0; character < 4; ++character) {
    bytes.push_back(static_cast<std::uint8_t>(tag[character]));
  }
}

// Low byte first, as RIFF stores numbers: 6144 (0x1800) in 4 bytes gives 00 18 00 00.
void append(Bytes& bytes, std::uint32_t value, int width) {
  for (int byte = 0; byte < width; ++byte) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
  }
}

}  // namespace

Bytes wav_file(const Bytes& samples, std::uint16_t channels, std::uint32_t rate_hz,
               std::uint16_t bits, std::uint16_t format_tag) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size());
  const auto frame_bytes = static_cast<std::uint16_t>(channels * bits / 8);
  Bytes bytes;
  append(bytes, "RIFF");
  // Counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data chunk's
  // header, then the samples.
  append(bytes, 36 + data_bytes, 4);
  append(bytes, "WAVE");
  append(bytes, "fmt ");
  append(bytes, 16, 4);
  append(bytes, format_tag, 2);
  append(bytes, channels, 2);
  append(bytes, rate_hz, 4);
  append(bytes, rate_hz * frame_bytes, 4);
  append(bytes, frame_bytes, 2);
  append(bytes, bits, 2);
  append(bytes, "data");
  append(bytes, data_bytes, 4);
  bytes.insert(bytes.end(), samples.begin(), samples.end());
  return bytes;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-scan-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch directory");
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::string ScratchDirectory::write(const std::string& name, const Bytes& bytes) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

}  // namespace scan_testing
