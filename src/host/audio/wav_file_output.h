#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "common/result.h"
#include "pc/audio_endpoint.h"

// libsndfile's handle (SNDFILE), declared here so that only the implementation needs its header.
struct sf_private_tag;

namespace host {

// The card's output as a WAV file: 6144 Hz, 8-bit unsigned PCM, mono. The header gets its final
// sizes at finish() or, failing that, on destruction, so a FIFO is refused at once. A write that
// fails is reported once on `problems` and the samples are dropped: the program goes on.
class WavFileOutput final : public pc::AudioOutput {
 public:
  static common::Result<std::unique_ptr<WavFileOutput>> create(const std::string& path,
                                                               std::ostream& problems);
  ~WavFileOutput() override { finish(); }
  WavFileOutput(const WavFileOutput&) = delete;
  WavFileOutput& operator=(const WavFileOutput&) = delete;

  std::size_t write(std::span<const std::uint8_t> samples) override;
  void finish() override;

 private:
  WavFileOutput(sf_private_tag* file, int descriptor, std::string path, std::ostream& problems)
      : file_(file), descriptor_(descriptor), path_(std::move(path)), problems_(problems) {}
  void report(const std::string& what);

  sf_private_tag* file_;  // null once finished
  int descriptor_;        // the file's, closed at finish
  std::string path_;
  std::ostream& problems_;
  bool reported_ = false;
};

}  // namespace host
