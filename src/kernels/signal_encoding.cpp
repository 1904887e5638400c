#include "kernels/signal_encoding.h"

#include <cassert>
#include <cstddef>

#include "kernels/smoothing_step.h"

namespace kernels {

namespace {

constexpr std::size_t SmoothingPasses = 3;
constexpr std::size_t GroupSamples = 16;

// The steps of the passes that are due at one front of the wavefront, where they exist.
void smooth_front(std::uint8_t* samples, std::size_t front, std::size_t last) {
  for (std::size_t pass = 0; pass < SmoothingPasses; ++pass) {
    const std::size_t index = front - pass;
    if (front > pass && index <= last) {
      samples[index] = smoothed(samples[index - 1], samples[index], samples[index + 1]);
    }
  }
}

}  // namespace

void smooth_samples(std::span<std::uint8_t> samples, std::uint16_t count) {
  assert(samples.size() >= std::size_t{count} + 2);
  // The three passes run as one wavefront, pass p p samples behind the first. Each step still
  // sees exactly the values the three separate passes would give it, and the block is read once.
  // Between the first and the last fronts all three steps are due, and the front's state stays
  // in registers.
  std::uint8_t* data = samples.data();
  const std::size_t last = count;
  std::size_t front = 1;
  for (; front < SmoothingPasses && front < last + SmoothingPasses; ++front) {
    smooth_front(data, front, last);
  }
  if (last >= SmoothingPasses) {
    SmoothingState state{data[2], data[1], data[0]};
    for (; front <= last; ++front) {
      data[front - 2] = smoothing_step(state, data[front], data[front + 1]);
    }
    data[last - 1] = static_cast<std::uint8_t>(state.second);
    data[last] = static_cast<std::uint8_t>(state.first);
  }
  for (; front < last + SmoothingPasses; ++front) {
    smooth_front(data, front, last);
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
