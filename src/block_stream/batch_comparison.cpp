/*
 * Compares a batch in two passes over the threads. The first encodes the blocks into codes_; the
 * second compares each code with the code of the block before it, so it can begin only once the
 * first is complete. Without speed variants the statistics go straight into stats_, while with
 * them compare_at_speeds also fills matched_. block() then hands out views into these vectors, so
 * it must be given the same batch as the last compare.
 */
#include "block_stream/batch_comparison.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "block_stream/first_history.h"
#include "block_stream/parallel_blocks.h"
#include "kernels/block_encoding.h"

namespace block_stream {

namespace {

// The fast form takes blocks eight at a time, each pattern's coefficients read once for them.
constexpr std::size_t BlocksPerPatternRun = 8;

// Runs of at most `longest` blocks spread over the threads, shorter runs where long ones would
// leave threads without work: `compare_run(first, size)`.
template <typename CompareRun>
void for_each_run(std::size_t count, unsigned jobs, std::size_t longest, CompareRun compare_run) {
  // The blocks are shared out evenly, rounded up: 20 blocks on 4 jobs make 4 runs of 5, while 100
  // blocks with `longest` 8 make 13 runs, the last of 4. The lower bound of 1 keeps the next
  // division valid when count is 0.
  const std::size_t run_blocks = std::clamp<std::size_t>((count + jobs - 1) / jobs, 1, longest);
  const std::size_t runs = (count + run_blocks - 1) / run_blocks;
  for_each_block(runs, jobs, [&](std::size_t run) {
    const std::size_t first = run * run_blocks;
    compare_run(first, std::min(run_blocks, count - first));
  });
}

}  // namespace

// Patterns and settings are kept by reference and must outlive this object.
BatchComparison::BatchComparison(const PreparedPatterns& patterns, const StreamSettings& settings)
    : patterns_(patterns),
      settings_(settings),
      first_history_(first_history_code()),
      carried_code_(first_history_) {}

void BatchComparison::compare(const Batch& batch) {
  // Must come before the resize and the encoding below, which overwrite the previous codes. After
  // an empty batch codes_ is empty and the code carried so far stays.
  if (!codes_.empty()) {
    carried_code_ = codes_.back();
  }
  const std::size_t count = batch.blocks.size();
  codes_.resize(count);
  stats_.resize(count * patterns_.count());
  matched_.resize(settings_.speed_variants != nullptr ? count : 0);
  for_each_block(count, settings_.jobs, [&](std::size_t index) {
    // Encoding works on a local copy, so the batch itself stays unchanged.
    kernels::PatternSamples samples;
    std::copy_n(batch.samples.begin() + static_cast<std::ptrdiff_t>(index * kernels::BlockSamples),
                samples.size(), samples.begin());
    kernels::encode_block(samples, codes_[index]);
  });
  if (settings_.speed_variants != nullptr) {
    compare_at_speeds(batch);
    return;
  }
  const std::size_t patterns = patterns_.count();
  // Runs write separate rows of stats_: with 3 patterns, the run of 8 blocks from block 8 fills
  // entries 24 to 47.
  for_each_run(count, settings_.jobs, BlocksPerPatternRun,
               [&](std::size_t first, std::size_t size) {
                 std::array<BlockCodes, BlocksPerPatternRun> blocks;
                 for (std::size_t at = 0; at < size; ++at) {
                   blocks[at] = {&history_of(batch, first + at), &codes_[first + at]};
                 }
                 compare_blocks(settings_.form, patterns_, std::span(blocks).first(size),
                                std::span(stats_).subspan(first * patterns, size * patterns));
               });
}

void BatchComparison::compare_at_speeds(const Batch& batch) {
  // Each run compared variant group by group.
  const std::size_t patterns = patterns_.count();
  for_each_run(batch.blocks.size(), settings_.jobs, BlocksPerVariantRun,
               [&](std::size_t first, std::size_t size) {
                 std::array<BlockCodes, BlocksPerVariantRun> blocks;
                 std::array<VariantComparison, BlocksPerVariantRun> best;
                 for (std::size_t at = 0; at < size; ++at) {
                   blocks[at] = {&history_of(batch, first + at), &codes_[first + at]};
                 }
                 compare_blocks_at_speeds(settings_.form, *settings_.speed_variants,
                                          std::span(blocks).first(size),
                                          std::span(best).first(size));
                 for (std::size_t at = 0; at < size; ++at) {
                   std::copy(best[at].stats.begin(), best[at].stats.end(),
                             stats_.begin() + static_cast<std::ptrdiff_t>((first + at) * patterns));
                   matched_[first + at] = std::move(best[at].matched);
                 }
               });
}

// The number is tested first because a recording can start anywhere in a batch. For blocks
// numbered 5, 6, 1, 2 the histories are the carried code, codes_[0], the noise history and
// codes_[2].
const kernels::EncodedSignal& BatchComparison::history_of(const Batch& batch,
                                                          std::size_t index) const {
  return batch.blocks[index].number == 1 ? first_history_
         : index == 0                    ? carried_code_
                                         : codes_[index - 1];
}

ComparedBlock BatchComparison::block(const Batch& batch, std::size_t index) const {
  const BatchBlock& told = batch.blocks[index];
  const std::size_t patterns = patterns_.count();
  // Numbers count from 1, so block 3 starts at sample 36,864.
  return {told.recording,
          told.number,
          static_cast<std::int64_t>((told.number - 1) * kernels::BlockSamples),
          std::span(stats_).subspan(index * patterns, patterns),
          &history_of(batch, index),
          &codes_[index],
          settings_.speed_variants != nullptr ? &matched_[index] : nullptr};
}

}  // namespace block_stream
