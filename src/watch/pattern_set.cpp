/*
 * Loads, encodes and tests a source's patterns and shares the result between sources with equal
 * settings. PatternLibrary keeps only weak references, so a set lives as long as some caller holds
 * it and is built again when asked for after that.
 */
#include "watch/pattern_set.h"

#include <utility>

#include "block_stream/wav_files.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/pattern_acceptability.h"

namespace watch {

// The pointers lead into `patterns.codes`: they hold only while this set lives and that vector is
// unchanged.
std::vector<const kernels::EncodedSignal*> PatternSet::codes() const {
  std::vector<const kernels::EncodedSignal*> codes;
  for (const kernels::EncodedSignal& code : patterns.codes) {
    codes.push_back(&code);
  }
  return codes;
}

common::Result<std::shared_ptr<const PatternSet>> PatternLibrary::patterns_of(
    const SourceConfig& source) {
  using SetResult = common::Result<std::shared_ptr<const PatternSet>>;
  // Pattern names are left out, so sources naming the same files differently share a set; the
  // order of the paths counts.
  Key key{{}, source.speed_tolerance_percent, source.speed_search, source.thresholds};
  for (const PatternConfig& pattern : source.patterns) {
    key.paths.push_back(pattern.path);
  }
  // Held while the files are read and encoded, so a second caller with the same key waits and
  // finds the set instead of building it twice.
  const std::lock_guard lock(mutex_);
  // A new key gets an empty entry here, which locks to null just as an expired one does. A set
  // still held is returned without reading its files again.
  if (auto known = sets_[key].lock()) {
    return known;
  }
  auto set = std::make_shared<PatternSet>();
  kernels::AgreementTable agreement_table{};
  kernels::build_agreement_table(agreement_table);
  std::vector<kernels::PatternSamples> samples;
  std::vector<kernels::EncodedSignal> codes;
  for (const PatternConfig& pattern : source.patterns) {
    auto read = block_stream::read_pattern_file(pattern.path);
    if (!read) {
      return read.failure();
    }
    samples.push_back(*read);
    kernels::EncodedSignal& code = codes.emplace_back();
    kernels::encode_block(*read, code);
    if (!kernels::is_pattern_acceptable(code, agreement_table)) {
      return SetResult::failure(
          "pattern " + pattern.name + " (" + pattern.path +
          ") is not acceptable: it rises at only " +
          std::to_string(kernels::BlockSamples - kernels::count_zero_bits(code, agreement_table)) +
          " of its 18432 samples (4833 needed); record it again with more volume");
    }
  }
  set->patterns = block_stream::prepare_patterns(agreement_table, std::move(codes));
  if (source.speed_tolerance_percent > 0) {
    set->speed_variants = block_stream::prepare_speed_variants(
        samples, agreement_table, source.speed_tolerance_percent,
        {source.speed_search, source.thresholds});
  }
  // Reached only on success: after a failure the entry stays empty and the next call tries again.
  sets_[key] = set;
  return std::shared_ptr<const PatternSet>(set);
}

}  // namespace watch
