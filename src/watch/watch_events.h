#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "event_outputs/event_output.h"
#include "watch/occurrence_tracker.h"
#include "watch/watch_config.h"

namespace watch {

using WallTime = std::chrono::system_clock::time_point;

// ISO 8601 in UTC to the millisecond: "2027-01-01T12:00:03.250Z".
std::string iso_time(WallTime time);

// A position in a source's sound as the events give it: seconds to the sample.
std::string seconds_text(std::int64_t sample);

// What the events of one source say about it.
struct SourceFacts {
  const SourceConfig* source = nullptr;
  std::optional<std::string> title;  // what the stream says is playing
  std::optional<double> gain_db;
};

// A location as events and logs may show it: a URL's user and password left out.
std::string shown_location(const std::string& location);

// The events, as JSON lines and as a command's environment. `time`: the wall-clock time of the
// occurrence's start, for a live source; `latency_s`: how long after the last block the event
// needed arrived it is sent; `check_file`: where its sound was kept.
event_outputs::Event detection_event(const SourceFacts& facts, const Occurrence& occurrence,
                                     std::optional<WallTime> time,
                                     std::optional<double> latency_s = std::nullopt,
                                     const std::optional<std::string>& check_file = std::nullopt);
event_outputs::Event repeats_event(const SourceFacts& facts, const Repeats& repeats);
event_outputs::Event connected_event(const SourceFacts& facts, WallTime time);
event_outputs::Event gap_event(const SourceFacts& facts, WallTime from, WallTime to,
                               std::int64_t at_sample, const std::string& why);
event_outputs::Event ended_event(const SourceFacts& facts, WallTime time, std::int64_t at_sample,
                                 const std::string& why);
// Silence from `from_sample` on, told once it has lasted the configured time; sound again at
// `at_sample`.
event_outputs::Event silence_event(const SourceFacts& facts, WallTime time,
                                   std::int64_t from_sample);
event_outputs::Event sound_event(const SourceFacts& facts, WallTime time, std::int64_t from_sample,
                                 std::int64_t at_sample);

}  // namespace watch
