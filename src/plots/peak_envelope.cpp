/*
 * Condenses a growing stream of lane values into low and high pairs, held in one flat array sized
 * at construction. add() fills buckets in order and calls merge_pairs() when it needs a new one
 * and none is free; columns() spreads the used buckets over a picture's width. Both rely on used_,
 * span_ and blocks_ moving together: every used bucket but the last holds exactly span_ blocks.
 */
#include "plots/peak_envelope.h"

#include <algorithm>
#include <cassert>

namespace plots {

PeakEnvelope::PeakEnvelope(std::size_t lanes, std::size_t buckets)
    : lanes_(lanes), capacity_(std::max<std::size_t>(2, buckets & ~std::size_t{1})) {
  ranges_.resize(capacity_ * lanes_);
}

void PeakEnvelope::merge_pairs() {
  // Merging in place works because bucket b is made from 2b and 2b + 1, which no earlier step has
  // overwritten.
  for (std::size_t bucket = 0; bucket < capacity_ / 2; ++bucket) {
    for (std::size_t lane = 0; lane < lanes_; ++lane) {
      const Range first = at(2 * bucket, lane);
      const Range second = at(2 * bucket + 1, lane);
      at(bucket, lane) = {std::min(first.low, second.low), std::max(first.high, second.high)};
    }
  }
  used_ = capacity_ / 2;
  span_ *= 2;
}

void PeakEnvelope::add(std::span<const std::uint16_t> values) {
  assert(values.size() == lanes_);
  // With 4 buckets and span 1, the fifth block finds 4 used: they merge to 2 with span 2, and 4 %
  // 2 is still 0, so the block opens bucket 2.
  const bool last_full = used_ == 0 || blocks_ % span_ == 0;
  if (last_full && used_ == capacity_) {
    merge_pairs();  // every bucket is full, so every merged one is too
  }
  if (last_full) {
    for (std::size_t lane = 0; lane < lanes_; ++lane) {
      at(used_, lane) = {values[lane], values[lane]};
    }
    ++used_;
  } else {
    for (std::size_t lane = 0; lane < lanes_; ++lane) {
      Range& range = at(used_ - 1, lane);
      range.low = std::min(range.low, values[lane]);
      range.high = std::max(range.high, values[lane]);
    }
  }
  ++blocks_;
}

std::vector<ColumnRange> PeakEnvelope::columns(std::size_t lane, std::size_t width) const {
  std::vector<ColumnRange> columns(width);
  if (blocks_ == 0 || width == 0) {
    return columns;
  }
  const auto blocks = static_cast<unsigned long long>(blocks_);
  const auto span = static_cast<unsigned long long>(span_);
  for (std::size_t column = 0; column < width; ++column) {
    // Blocks [first, end) meet the column; a column narrower than a block meets the one under
    // it.
    const unsigned long long first = column * blocks / width;
    // With 10 blocks in 4 columns, column 0 covers blocks 0 to 2.5: its end rounds up to 3, so
    // block 2 counts both here and in column 1.
    const unsigned long long end = std::max(first + 1, ((column + 1) * blocks + width - 1) / width);
    const std::size_t last_bucket = std::min<std::size_t>(used_ - 1, (end - 1) / span);
    for (std::size_t bucket = first / span; bucket <= last_bucket; ++bucket) {
      const Range& range = at(bucket, lane);
      columns[column].take(
          ColumnRange{static_cast<double>(range.low), static_cast<double>(range.high)});
    }
  }
  return columns;
}

std::size_t PeakEnvelope::footprint_bytes() const {
  return sizeof(*this) + ranges_.capacity() * sizeof(Range);
}

}  // namespace plots
