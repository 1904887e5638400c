/*
 * Moves samples between two threads without locks. push and pop mirror each other: each works out
 * its count from both indices, copies in up to two pieces around the end of the slots, then
 * publishes its own index. The indices keep growing and are masked only to find a slot, so a full
 * ring and an empty one stay distinct.
 */
#include "host/audio/sample_ring.h"

#include <algorithm>
#include <bit>

namespace host {

SampleRing::SampleRing(std::size_t capacity)
    : slots_(std::bit_ceil(std::max<std::size_t>(capacity, 1))), mask_(slots_.size() - 1) {}

std::size_t SampleRing::push(std::span<const std::uint8_t> samples) {
  const std::size_t pushed = pushed_.load(std::memory_order_relaxed);
  // The acquire pairs with pop's release store: the consumer has finished copying out the slots
  // counted as room here.
  const std::size_t room = capacity() - (pushed - popped_.load(std::memory_order_acquire));
  const std::size_t count = std::min(room, samples.size());
  const std::size_t start = pushed & mask_;
  // With capacity 8, pushed 14 and count 3, start is 6: two samples go to slots 6 and 7, the third
  // to slot 0.
  const std::size_t first = std::min(count, capacity() - start);
  std::copy_n(samples.begin(), first, slots_.begin() + static_cast<std::ptrdiff_t>(start));
  std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(first), count - first, slots_.begin());
  pushed_.store(pushed + count, std::memory_order_release);
  return count;
}

std::size_t SampleRing::pop(std::span<std::uint8_t> samples) {
  const std::size_t popped = popped_.load(std::memory_order_relaxed);
  const std::size_t queued = pushed_.load(std::memory_order_acquire) - popped;
  const std::size_t count = std::min(queued, samples.size());
  const std::size_t start = popped & mask_;
  const std::size_t first = std::min(count, capacity() - start);
  const auto from = slots_.begin() + static_cast<std::ptrdiff_t>(start);
  std::copy_n(from, first, samples.begin());
  std::copy_n(slots_.begin(), count - first, samples.begin() + static_cast<std::ptrdiff_t>(first));
  popped_.store(popped + count, std::memory_order_release);
  return count;
}

std::size_t SampleRing::size() const {
  // popped_ is loaded first: the other way round, a pop in between could take it past the loaded
  // pushed_ and wrap the difference to a huge number.
  const std::size_t popped = popped_.load(std::memory_order_acquire);
  return pushed_.load(std::memory_order_acquire) - popped;
}

}  // namespace host
