#pragma once

#include <cstdint>

namespace kernels {

// One step of one smoothing pass: the left neighbour is already smoothed by this pass, the right
// one not yet. That recursion is part of the filter and the rise bits depend on it.
inline std::uint8_t smoothed(unsigned left, unsigned middle, unsigned right) {
  return static_cast<std::uint8_t>(((left + right) >> 2) + (middle >> 1));
}

// The three passes run as one wavefront, pass p p samples behind the first: at front f the first
// pass smooths sample f, the second f - 1 and the third f - 2. What the front carries from one
// sample to the next is the newest value of each pass; with the samples ahead, it decides
// everything that follows.
struct SmoothingState {
  unsigned first = 0;   // the first pass's value at front - 1
  unsigned second = 0;  // the second pass's at front - 2
  unsigned third = 0;   // the third pass's at front - 3

  bool operator==(const SmoothingState&) const = default;
};

// Moves the front on by one, given the unsmoothed samples at the front and after it, and returns
// the finished sample front - 2.
inline std::uint8_t smoothing_step(SmoothingState& state, unsigned sample, unsigned next) {
  const unsigned first = smoothed(state.first, sample, next);
  const unsigned second = smoothed(state.second, state.first, first);
  const unsigned third = smoothed(state.third, state.second, second);
  state = {first, second, third};
  return static_cast<std::uint8_t>(third);
}

}  // namespace kernels
