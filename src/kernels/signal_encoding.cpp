#include "kernels/signal_encoding.h"

#include <cassert>
#include <cstddef>

namespace kernels {

namespace {

constexpr std::size_t SmoothingPasses = 3;
constexpr std::size_t GroupSamples = 16;

// One step of one pass: the left neighbour is already smoothed by this pass, the right one not yet.
// That recursion is part of the filter and the rise bits depend on it.
inline std::uint8_t smoothed(unsigned left, unsigned middle, unsigned right) {
  return static_cast<std::uint8_t>(((left + right) >> 2) + (middle >> 1));
}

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
  // Between the first and the last fronts all three steps are due; the newest value of each
  // pass stays in a register, ready for its own next step and for the pass after it.
  std::uint8_t* data = samples.data();
  const std::size_t last = count;
  std::size_t front = 1;
  for (; front < SmoothingPasses && front < last + SmoothingPasses; ++front) {
    smooth_front(data, front, last);
  }
  if (last >= SmoothingPasses) {
    unsigned first_pass = data[2];   // the first pass's value at front - 1
    unsigned second_pass = data[1];  // the second pass's at front - 2
    unsigned third_pass = data[0];   // the third pass's at front - 3
    for (; front <= last; ++front) {
      const unsigned first = smoothed(first_pass, data[front], data[front + 1]);
      const unsigned second = smoothed(second_pass, first_pass, first);
      const unsigned third = smoothed(third_pass, second_pass, second);
      data[front - 2] = static_cast<std::uint8_t>(third);
      first_pass = first;
      second_pass = second;
      third_pass = third;
    }
    data[last - 1] = static_cast<std::uint8_t>(second_pass);
    data[last] = static_cast<std::uint8_t>(first_pass);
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
