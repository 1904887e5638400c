#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace scan_testing {

using Bytes = std::vector<std::uint8_t>;

// A WAV file's bytes: the RIFF header, a format chunk and a data chunk holding `samples`.
Bytes wav_file(const Bytes& samples, std::uint16_t channels = 1, std::uint32_t rate_hz = 6144,
               std::uint16_t bits = 8, std::uint16_t format_tag = 1);

// A directory of its own under the system's temporary directory, removed with the object.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string write(const std::string& name, const Bytes& bytes) const;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace scan_testing
