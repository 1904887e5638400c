#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "event_outputs/drop_count.h"
#include "event_outputs/event_output.h"

namespace event_outputs {

struct CommandSettings {
  std::vector<std::string> words;  // the command, as parse_command gives it
  // A run still going after this gets SIGTERM, and SIGKILL 2 s later.
  std::chrono::milliseconds time_limit{10000};
  std::size_t concurrency = 4;      // runs at once at most
  std::size_t queue_capacity = 64;  // events waiting for a free run; new ones beyond are dropped
};

// A command run for each event without a shell (ChildProcess): the event's JSON and a newline
// on its standard input, the event's environment pairs on top of the service's own
// environment. The event never becomes part of its command line. A run that fails (an exit
// status other than 0, a signal, the time limit, a command that cannot start) is logged in one
// line.
class CommandOutput : public EventOutput {
 public:
  // Refuses an empty command, one not found (in PATH when it has no '/') or not executable,
  // and settings of 0.
  static common::Result<std::unique_ptr<CommandOutput>> create(CommandSettings settings, Log log);
  CommandOutput(const CommandOutput&) = delete;
  CommandOutput& operator=(const CommandOutput&) = delete;
  ~CommandOutput() override;

  void send(const Event& event) override;
  // Starts what is queued as runs end until `deadline`; runs still going then are killed, and
  // events not started are counted in a line.
  void finish(std::chrono::steady_clock::time_point deadline) override;

 private:
  struct Run;
  CommandOutput(CommandSettings settings, std::vector<std::string> environment, int wake, Log log);
  void run();
  void start_queued(std::list<Run>& runs, std::vector<std::string>& notes);
  void watch(std::list<Run>& runs, std::vector<std::string>& notes);
  std::vector<std::string> environment_for(const Event& event) const;
  void log_all(std::vector<std::string>& notes);

  const CommandSettings settings_;
  const std::vector<std::string> environment_;  // the service's own, as it was at the start
  const int wake_;                              // an eventfd: events queued, or finish()
  Log log_;

  std::mutex mutex_;
  std::deque<Event> queue_;
  DropCount drops_;
  std::vector<std::string> notes_;  // lines to log, from send()
  bool stopping_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread runner_;
};

}  // namespace event_outputs
