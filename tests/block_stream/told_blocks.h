#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/block_statistics.h"
#include "kernels/kernel_types.h"
#include "support/test_recordings.h"

namespace block_stream_testing {

using testing_support::noise;

// Block `block` (from 0) of `samples`.
inline std::span<const std::uint8_t, kernels::BlockSamples> block_of(
    const std::vector<std::uint8_t>& samples, std::size_t block) {
  return std::span(samples).subspan(block * kernels::BlockSamples).first<kernels::BlockSamples>();
}

// Two patterns of noise, encoded as the comparison holds them.
block_stream::PreparedPatterns two_patterns();

// What a listener is told, in order: each start, block and end of every source.
struct Told {
  static constexpr std::size_t Started = 0;
  static constexpr std::size_t Ended = SIZE_MAX;

  std::size_t source = 0;
  std::size_t number = Started;  // the block's, or Started, or Ended
  std::int64_t first_sample = 0;
  kernels::SlotStats slot_stats{};
  // With speed variants, each pattern's matched speed.
  std::array<double, kernels::PatternSlots> speed_percent{};
  bool operator==(const Told&) const = default;
};

// A listener that keeps all it is told, the ends in full too; it may be told from any thread.
class ToldBlocks final : public block_stream::BlockListener {
 public:
  void source_started(const block_stream::SourceStart& start) override;
  void block_compared(const block_stream::ComparedBlock& block) override;
  void source_ended(const block_stream::SourceEnd& end) override;

  std::vector<Told> told() const;
  std::vector<block_stream::SourceStart> starts() const;
  std::vector<block_stream::SourceEnd> ends() const;

 private:
  mutable std::mutex lock_;
  std::vector<Told> told_;
  std::vector<block_stream::SourceStart> starts_;
  std::vector<block_stream::SourceEnd> ends_;
};

// The blocks of a source scanned alone: the statistics of each whole block of `samples`, as the
// in-memory scan computes them (with the fast form), the first starting at `first_sample`.
std::vector<Told> blocks_alone(std::size_t source, const std::vector<std::uint8_t>& samples,
                               const block_stream::PreparedPatterns& patterns,
                               std::int64_t first_sample = 0);
// What the stream tells of it: its start, those blocks, its end.
std::vector<Told> scanned_alone(std::size_t source, const std::vector<std::uint8_t>& samples,
                                const block_stream::PreparedPatterns& patterns);

}  // namespace block_stream_testing
