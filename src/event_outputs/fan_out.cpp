#include "event_outputs/fan_out.h"

#include <thread>

namespace event_outputs {

void FanOut::send(const Event& event) {
  for (const auto& output : outputs_) {
    output->send(event);
  }
}

// Side by side: one output's finish, waiting for its deadline, must not leave the others none.
void FanOut::finish(std::chrono::steady_clock::time_point deadline) {
  std::vector<std::thread> finishing;
  finishing.reserve(outputs_.size());
  for (const auto& output : outputs_) {
    finishing.emplace_back([&output, deadline] { output->finish(deadline); });
  }
  for (std::thread& thread : finishing) {
    thread.join();
  }
}

}  // namespace event_outputs
