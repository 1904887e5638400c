#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plots {

// The lowest and highest of some values; empty (low above high) when there were none.
struct ColumnRange {
  double low = 1;
  double high = 0;

  bool empty() const { return low > high; }
  void take(double value) { take(ColumnRange{value, value}); }
  void take(const ColumnRange& other) {
    if (other.empty()) {
      return;
    }
    low = empty() ? other.low : std::min(low, other.low);
    high = empty() ? other.high : std::max(high, other.high);
  }
};

// The lowest and highest value of every lane over a stream of blocks of any length, in a fixed
// number of buckets: each bucket holds a run of `blocks_per_bucket()` consecutive blocks, and
// when every bucket is full, neighbours merge pairwise and the span doubles. So memory stays
// the same for an hour or a year, and no block's value is ever lost from its bucket's range:
// a peak stays at its height, at most one bucket's span wider.
class PeakEnvelope {
 public:
  // `buckets`: even, at least 2.
  PeakEnvelope(std::size_t lanes, std::size_t buckets);

  // One block's value in every lane, in lane order.
  void add(std::span<const std::uint16_t> values);

  std::size_t lanes() const { return lanes_; }
  std::size_t blocks() const { return blocks_; }
  std::size_t blocks_per_bucket() const { return span_; }
  std::size_t buckets_used() const { return used_; }
  std::size_t capacity() const { return capacity_; }
  // The bucket that holds block `block` (from 0) now.
  std::size_t bucket_of(std::size_t block) const { return block / span_; }

  // The range of `lane` in each of `width` columns that share the blocks out evenly: column x
  // covers blocks x·N/width to (x+1)·N/width, and takes every bucket that overlaps them. Columns
  // with no block (more columns than blocks) are filled from the block under them.
  std::vector<ColumnRange> columns(std::size_t lane, std::size_t width) const;

  // The bytes it holds: the same whatever the number of blocks.
  std::size_t footprint_bytes() const;

 private:
  struct Range {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
  };
  Range& at(std::size_t bucket, std::size_t lane) { return ranges_[bucket * lanes_ + lane]; }
  const Range& at(std::size_t bucket, std::size_t lane) const {
    return ranges_[bucket * lanes_ + lane];
  }
  void merge_pairs();

  std::size_t lanes_;
  std::size_t capacity_;
  std::vector<Range> ranges_;  // capacity_ buckets of lanes_ ranges each
  std::size_t used_ = 0;       // buckets holding blocks, the last perhaps not full
  std::size_t span_ = 1;       // blocks a full bucket holds
  std::size_t blocks_ = 0;
};

}  // namespace plots
