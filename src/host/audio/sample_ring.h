#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// A lock-free ring of samples between exactly one producer thread and one consumer thread (an
// SDL audio callback and the machine thread). Each side owns one index and only reads the
// other's: the release store of an index publishes the samples written before it.
class SampleRing {
 public:
  // The capacity is rounded up to a power of two.
  explicit SampleRing(std::size_t capacity);

  // Producer: copies as many of `samples` as there is room for; returns that count.
  std::size_t push(std::span<const std::uint8_t> samples);
  // Consumer: takes up to `samples.size()` of the oldest samples; returns that count.
  std::size_t pop(std::span<std::uint8_t> samples);

  // Either side: how many samples were queued at some moment during the call.
  std::size_t size() const;
  std::size_t capacity() const { return slots_.size(); }

 private:
  std::vector<std::uint8_t> slots_;
  std::size_t mask_;
  // Counts of samples ever pushed and popped; unsigned wrap-around keeps their difference right.
  alignas(64) std::atomic<std::size_t> pushed_{0};
  alignas(64) std::atomic<std::size_t> popped_{0};
};

}  // namespace host
