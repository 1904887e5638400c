/*
 * Passes each call on directly, on the caller's thread, so a slow listener delays those after it;
 * with no listeners added, a call does nothing.
 */
#include "block_stream/listener_fan_out.h"

namespace block_stream {

void ListenerFanOut::source_started(const SourceStart& start) {
  for (BlockListener* listener : listeners_) {
    listener->source_started(start);
  }
}

void ListenerFanOut::block_compared(const ComparedBlock& block) {
  for (BlockListener* listener : listeners_) {
    listener->block_compared(block);
  }
}

void ListenerFanOut::source_ended(const SourceEnd& end) {
  for (BlockListener* listener : listeners_) {
    listener->source_ended(end);
  }
}

}  // namespace block_stream
