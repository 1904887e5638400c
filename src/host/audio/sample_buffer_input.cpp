/*
 * Fills each request completely from a shared sample vector, keeping its place in position_
 * between reads.
 */
#include "host/audio/sample_buffer_input.h"

#include <algorithm>

#include "host_files/sample_format.h"

namespace host {

std::size_t SampleBufferInput::read(std::span<std::uint8_t> samples) {
  const std::vector<std::uint8_t>& source = *samples_;
  std::size_t filled = 0;
  while (filled < samples.size()) {
    if (position_ == source.size()) {
      // An empty source must end here even when looping: each pass would copy 0 samples and the
      // loop would never finish.
      if (!loop_ || source.empty()) {
        std::fill(samples.begin() + static_cast<std::ptrdiff_t>(filled), samples.end(),
                  host_files::SilenceSample);
        break;
      }
      position_ = 0;
    }
    // When looping over 5 samples, a request for 12 from the start copies 5, 5 and 2, leaving
    // position_ at 2.
    const std::size_t count = std::min(samples.size() - filled, source.size() - position_);
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(position_), count,
                samples.begin() + static_cast<std::ptrdiff_t>(filled));
    position_ += count;
    filled += count;
  }
  return samples.size();
}

}  // namespace host
