#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pc/audio_endpoint.h"

namespace host {

// An input that plays samples held in memory (a decoded file, the demo programme) at the
// machine's pace: from the start again when `loop`, else silence after the end.
class SampleBufferInput final : public pc::AudioInput {
 public:
  SampleBufferInput(std::shared_ptr<const std::vector<std::uint8_t>> samples, bool loop)
      : samples_(std::move(samples)), loop_(loop) {}

  std::size_t read(std::span<std::uint8_t> samples) override;

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> samples_;
  bool loop_;
  std::size_t position_ = 0;
};

}  // namespace host
