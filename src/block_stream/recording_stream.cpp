/*
 * Runs a search as a loop: the reader hands over a batch, the comparison works on it, and the
 * listener hears its blocks and notes in order. The same batch object then goes back to the
 * reader, so its results must be told before that.
 */
#include "block_stream/recording_stream.h"

#include <variant>

#include "block_stream/batch_comparison.h"
#include "block_stream/batch_reader.h"

namespace block_stream {

namespace {

// The batch's blocks and notes in their order, a note at a position before the block there.
void tell(const Batch& batch, const BatchComparison& comparison, BlockListener& listener) {
  std::size_t note = 0;
  // One round beyond the last block tells the notes positioned after it, and lets a batch without
  // blocks still deliver its notes.
  for (std::size_t index = 0; index <= batch.blocks.size(); ++index) {
    for (; note < batch.notes.size() && batch.notes[note].position == index; ++note) {
      if (const auto* start = std::get_if<SourceStart>(&batch.notes[note].note)) {
        listener.source_started(*start);
      } else {
        listener.source_ended(std::get<SourceEnd>(batch.notes[note].note));
      }
    }
    if (index < batch.blocks.size()) {
      listener.block_compared(comparison.block(batch, index));
    }
  }
}

}  // namespace

void scan_recordings(const std::vector<RecordingEntry>& recordings,
                     const PreparedPatterns& patterns, const StreamSettings& settings,
                     BlockListener& listener) {
  BatchReader reader(recordings, settings);
  BatchComparison comparison(patterns, settings);
  Batch batch;
  // The flag is tested after telling, so the last batch is reported too.
  do {
    batch = reader.next(std::move(batch));
    comparison.compare(batch);
    tell(batch, comparison, listener);
  } while (!batch.last);
}

}  // namespace block_stream
