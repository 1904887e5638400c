#include "kernels/signal_encoding.h"

#include <cassert>
#include <cstddef>

namespace kernels {

namespace {

constexpr std::size_t SmoothingPasses = 3;
constexpr std::size_t GroupSamples = 16;

// One step of one pass: the left neighbour is already smoothed by this pass, the right one not yet.
// That recursion is part of the filter and the rise bits depend on it.
inline void smooth_at(std::uint8_t* samples, std::size_t index) {
  const unsigned neighbours = unsigned{samples[index - 1]} + unsigned{samples[index + 1]};
  samples[index] = static_cast<std::uint8_t>((neighbours >> 2) + (samples[index] >> 1));
}

}  // namespace

void smooth_samples(std::span<std::uint8_t> samples, std::uint16_t count) {
  assert(samples.size() >= std::size_t{count} + 2);
  // The three passes run as one wavefront, pass p two samples behind pass p - 1. Each step still
  // sees exactly the values the three separate passes would give it, and the block is read once.
  std::uint8_t* data = samples.data();
  const std::size_t last = count;
  for (std::size_t front = 1; front < last + SmoothingPasses; ++front) {
    for (std::size_t pass = 0; pass < SmoothingPasses; ++pass) {
      if (front > pass && front - pass <= last) {
        smooth_at(data, front - pass);
      }
    }
  }
}

void encode_signal(std::span<const std::uint8_t> samples, std::uint16_t groups,
                   std::span<std::uint8_t> code) {
  assert(samples.size() >= std::size_t{groups} * GroupSamples);
  assert(code.size() >= std::size_t{groups} * 2);
  for (std::size_t group = 0; group < groups; ++group) {
    const std::uint8_t* group_samples = samples.data() + group * GroupSamples;
    const bool last_group = group + 1 == groups;
    unsigned word = 0;
    for (std::size_t step = 0; step < GroupSamples; ++step) {
      const bool has_successor = !last_group || step + 1 < GroupSamples;
      const bool rises = has_successor && group_samples[step] < group_samples[step + 1];
      word = (word << 1) | unsigned{rises};
    }
    const std::size_t word_offset = (std::size_t{groups} - 1 - group) * 2;
    code[word_offset] = static_cast<std::uint8_t>(word);
    code[word_offset + 1] = static_cast<std::uint8_t>(word >> 8);
  }
}

}  // namespace kernels
