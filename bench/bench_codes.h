#pragma once

#include <cstdint>
#include <random>

#include "kernels/kernel_types.h"

namespace bench {

// Pseudo-random history, live code and patterns, the same for every benchmark.
struct BenchCodes {
  kernels::EncodedSignal history;
  kernels::EncodedSignal live;
  kernels::PatternCodes patterns;

  BenchCodes() {
    std::mt19937 generator(2024);
    std::uniform_int_distribution<int> byte(0, 255);
    for (kernels::EncodedSignal* code :
         {&history, &live, &patterns[0], &patterns[1], &patterns[2]}) {
      for (std::uint8_t& value : *code) {
        value = static_cast<std::uint8_t>(byte(generator));
      }
    }
  }
};

// A block of pseudo-random samples, the same for every benchmark.
inline kernels::PatternSamples random_block() {
  kernels::PatternSamples block;
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> sample(0, 255);
  for (std::uint8_t& value : block) {
    value = static_cast<std::uint8_t>(sample(generator));
  }
  return block;
}

}  // namespace bench
