#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace event_outputs {

// One thing that happened on a source, in every form an output may want it.
struct Event {
  std::string type;     // "detection", "connected", "gap", "ended", "silence", "sound", ...
  std::string source;   // the source's name
  std::string pattern;  // the pattern's name; empty for an event of the source alone
  std::string json;     // the whole event: one JSON object on one line, no newline
  // Flat name/value pairs (QUORVEL_TYPE, QUORVEL_SOURCE, QUORVEL_PATTERN, QUORVEL_START_S,
  // ...) for a command's environment.
  std::vector<std::pair<std::string, std::string>> environment;
};

// Where events go: a file, a command, a broker. Each output does its work on a thread of its
// own, so that what it waits for never holds up the comparison or another output.
class EventOutput {
 public:
  virtual ~EventOutput() = default;
  // Takes the event and returns at once: never blocks on a slow file, broker or command.
  virtual void send(const Event& event) = 0;
  // Delivers what is queued until `deadline` at the latest, then stops; later events are
  // ignored.
  virtual void finish(std::chrono::steady_clock::time_point deadline) = 0;
};

// How an output tells of its troubles: one line each, without a newline (the program writes
// them to standard error for the journal). Called on the output's own thread (at creation, on
// the creator's), so several outputs may call theirs at once.
using Log = std::function<void(std::string line)>;

}  // namespace event_outputs
