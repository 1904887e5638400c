/*
 * Records what a block listener is told as plain Told records, and builds the records a source
 * should give by scanning its samples in memory. ToldBlocks appends to one list under its mutex,
 * so starts, blocks and ends told from several threads keep a single overall order. Its getters
 * copy under the same mutex, so a test may look while a stream is still telling.
 */
#include "told_blocks.h"

#include <algorithm>

#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "support/recording_scan.h"

namespace block_stream_testing {

block_stream::PreparedPatterns two_patterns() {
  kernels::AgreementTable agreement_table{};
  kernels::build_agreement_table(agreement_table);
  std::vector<kernels::EncodedSignal> codes(2);
  for (std::uint32_t slot = 0; slot < 2; ++slot) {
    std::vector<std::uint8_t> samples = noise(kernels::BlockSamples, 100 + slot);
    // The span's extent is fixed, so the vector must hold exactly BlockSamples samples.
    kernels::encode_block(std::span<std::uint8_t, kernels::BlockSamples>(samples), codes[slot]);
  }
  return block_stream::prepare_patterns(agreement_table, std::move(codes));
}

void ToldBlocks::source_started(const block_stream::SourceStart& start) {
  const std::lock_guard lock(lock_);
  told_.push_back({start.source, Told::Started});
  starts_.push_back(start);
}

void ToldBlocks::block_compared(const block_stream::ComparedBlock& block) {
  const std::lock_guard lock(lock_);
  // Numbers 0 and SIZE_MAX stand for Started and Ended, so a block must carry neither.
  Told told{block.source, block.number, block.first_sample};
  // block.stats may be shorter than slot_stats but not longer; slots past its end keep their
  // initial statistics.
  std::copy(block.stats.begin(), block.stats.end(), told.slot_stats.begin());
  // A null matched leaves the speeds at 0, as they are in the records of blocks_alone.
  if (block.matched != nullptr) {
    std::copy(block.matched->speed_percent.begin(), block.matched->speed_percent.end(),
              told.speed_percent.begin());
  }
  told_.push_back(told);
}

void ToldBlocks::source_ended(const block_stream::SourceEnd& end) {
  const std::lock_guard lock(lock_);
  told_.push_back({end.source, Told::Ended});
  ends_.push_back(end);
}

std::vector<Told> ToldBlocks::told() const {
  const std::lock_guard lock(lock_);
  return told_;
}

std::vector<block_stream::SourceStart> ToldBlocks::starts() const {
  const std::lock_guard lock(lock_);
  return starts_;
}

std::vector<block_stream::SourceEnd> ToldBlocks::ends() const {
  const std::lock_guard lock(lock_);
  return ends_;
}

std::vector<Told> blocks_alone(std::size_t source, const std::vector<std::uint8_t>& samples,
                               const block_stream::PreparedPatterns& patterns,
                               std::int64_t first_sample) {
  std::vector<Told> told;
  const auto slot_stats =
      testing_support::scan_recording(samples, patterns, kernels::KernelForm::Fast, 1);
  for (std::size_t block = 0; block < slot_stats.size(); ++block) {
    // Counting from 1 keeps clear of Started. With 18432 samples to a block and first_sample 0,
    // the third block has number 3 and starts at 36864.
    told.push_back({source, block + 1,
                    first_sample + static_cast<std::int64_t>(block * kernels::BlockSamples),
                    slot_stats[block]});
  }
  return told;
}

std::vector<Told> scanned_alone(std::size_t source, const std::vector<std::uint8_t>& samples,
                                const block_stream::PreparedPatterns& patterns) {
  std::vector<Told> told = {{source, Told::Started}};
  const std::vector<Told> blocks = blocks_alone(source, samples, patterns);
  told.insert(told.end(), blocks.begin(), blocks.end());
  told.push_back({source, Told::Ended});
  return told;
}

}  // namespace block_stream_testing
