#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "event_outputs/event_output.h"

namespace event_outputs {

// Every event to every output, in the order they were given. Since each output works on its own
// thread, one that is slow never holds up another; finish() gives them all the same deadline at
// once.
class FanOut : public EventOutput {
 public:
  explicit FanOut(std::vector<std::unique_ptr<EventOutput>> outputs)
      : outputs_(std::move(outputs)) {}

  void send(const Event& event) override;
  void finish(std::chrono::steady_clock::time_point deadline) override;

 private:
  std::vector<std::unique_ptr<EventOutput>> outputs_;
};

}  // namespace event_outputs
