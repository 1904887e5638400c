#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/block_statistics.h"
#include "block_stream/detection_options.h"
#include "block_stream/occurrence_grouping.h"
#include "kernels/kernel_types.h"

namespace scan {

// Writes detections as JSON Lines. By default the blocks that see one occurrence become one
// event (`block_stream::OccurrenceGrouping`: neighbouring blocks whose detections overlap in
// time), the block with the highest coincidence kept, written once a block no longer sees it;
// `every_block` writes one event per detecting block. A block is a detection of a pattern at
// that pattern's threshold. With speeds compared, the matched variant's code places the
// occurrence and its speed is given; with a gain set, the source's gain. A live source's events
// are flushed as they are written.
class OccurrenceEvents final : public block_stream::BlockListener {
 public:
  // `files`: each source's name, as the events give it; `pattern_names` each pattern's, which
  // the events give beside its number when there are more than three (the long form).
  OccurrenceEvents(std::ostream& out, const block_stream::PreparedPatterns& patterns,
                   std::vector<std::string> pattern_names, const std::vector<unsigned>& thresholds,
                   bool every_block, std::vector<std::string> files);

  void source_started(const block_stream::SourceStart& start) override;
  void block_compared(const block_stream::ComparedBlock& block) override;
  // The source's last occurrences are complete.
  void source_ended(const block_stream::SourceEnd& end) override;

 private:
  void write(const block_stream::Occurrence& occurrence);

  std::ostream& out_;
  std::vector<const kernels::EncodedSignal*> pattern_codes_;
  std::vector<std::string> pattern_names_;
  std::vector<std::string> files_;
  std::optional<double> gain_db_;  // of the source being told
  block_stream::OccurrenceGrouping grouping_;
};

}  // namespace scan
