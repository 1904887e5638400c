#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "host/audio/sample_buffer_input.h"
#include "host_files/sound_file_decoder.h"
#include "pc/audio_endpoint.h"

namespace host {

// An input that plays a sound file at the machine's pace, decoding it as it goes so that memory
// does not grow with the file: from the start again when `loop`, else silence after the end. A
// file that fails part way falls silent there, as a tape that snaps would.
class SoundFileInput final : public pc::AudioInput {
 public:
  // A looped file of at most this many samples (170 s) is kept after its first pass and played
  // from memory, rather than opened again every time round.
  static constexpr std::size_t HeldSamplesMost = std::size_t{1} << 20;

  // Opens the file and checks its header; the failure is one line.
  static common::Result<std::shared_ptr<SoundFileInput>> open(const std::string& path, bool loop);

  std::size_t read(std::span<std::uint8_t> samples) override;

 private:
  SoundFileInput(std::string path, host_files::SoundFileDecoder decoder, bool loop)
      : path_(std::move(path)), decoder_(std::move(decoder)), loop_(loop), holding_(loop) {}

  std::string path_;
  std::optional<host_files::SoundFileDecoder> decoder_;  // none: silent from here on
  bool loop_;
  bool holding_;                                    // the first pass is being kept
  std::vector<std::uint8_t> held_;                  // what it has kept so far
  std::unique_ptr<SampleBufferInput> from_memory_;  // the whole file, once held
};

}  // namespace host
