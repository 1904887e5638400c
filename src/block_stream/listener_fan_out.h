#pragma once

#include <vector>

#include "block_stream/block_listener.h"

namespace block_stream {

// Several listeners told as one: each call passed on to every listener, in the order added.
class ListenerFanOut final : public BlockListener {
 public:
  // `listener` must outlive the fan-out.
  void add(BlockListener& listener) { listeners_.push_back(&listener); }

  void source_started(const SourceStart& start) override;
  void block_compared(const ComparedBlock& block) override;
  void source_ended(const SourceEnd& end) override;

 private:
  std::vector<BlockListener*> listeners_;
};

}  // namespace block_stream
