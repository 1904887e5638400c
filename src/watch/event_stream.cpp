#include "watch/event_stream.h"

#include <cerrno>
#include <cstring>

namespace watch {

void EventStream::send(const event_outputs::Event& event) {
  const std::lock_guard lock(mutex_);
  if (!out_failed_) {
    const std::string line = event.json + '\n';
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::fflush(out_) != 0) {
      // A reader of standard output that went away stops none of the other outputs.
      log_(std::string("cannot write the events to standard output: ") + std::strerror(errno) +
           "; the other outputs go on");
      out_failed_ = true;
    }
  }
  for (const auto& output : outputs_) {
    output->send(event);
  }
}

void EventStream::finish(std::chrono::steady_clock::time_point deadline) {
  const std::lock_guard lock(mutex_);
  for (const auto& output : outputs_) {
    output->finish(deadline);
  }
}

}  // namespace watch
