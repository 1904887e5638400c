/*
 * Turns what happens at a watched source into events that carry a JSON object and a list of
 * environment variables. An event function makes an EventBuilder, which writes type and source
 * first, then adds its own members in the order they are to appear, and calls done() last, which
 * adds the title and gives the event away. A builder therefore serves one event. Positions in the
 * sound go through seconds_text, wall-clock times through iso_time.
 */
#include "watch/watch_events.h"

#include <cstdio>
#include <ctime>

#include "common/json_text.h"
#include "kernels/kernel_types.h"

namespace watch {

namespace {

using event_outputs::Event;

// The members every event of a source starts with, and the same as environment variables.
struct EventBuilder {
  // `pattern` fills only event.pattern; the JSON and the variables get the pattern from
  // add_pattern. Events about a source as a whole leave it empty.
  EventBuilder(const SourceFacts& facts, const std::string& type, const std::string& pattern = "")
      : facts_(facts) {
    event.type = type;
    event.source = facts.source->name;
    event.pattern = pattern;
    json.text("type", type).text("source", facts.source->name);
    variable("QUORVEL_TYPE", type);
    variable("QUORVEL_SOURCE", facts.source->name);
  }
  void text(const std::string& key, const std::string& value, const std::string& variable_name) {
    json.text(key, value);
    variable(variable_name, value);
  }
  // For values already written as JSON, here numbers formatted beforehand; the variable gets the
  // very same characters.
  void raw(const std::string& key, const std::string& value, const std::string& variable_name) {
    json.raw(key, value);
    variable(variable_name, value);
  }
  void variable(const std::string& name, const std::string& value) {
    event.environment.emplace_back(name, value);
  }
  // The title is left out when the stream has told none. A member is not moved implicitly on
  // return, hence the std::move; the builder is spent afterwards.
  Event done() {
    if (facts_.title) {
      text("title", *facts_.title, "QUORVEL_TITLE");
    }
    event.json = json.str();
    return std::move(event);
  }

  // A reference, so the facts must outlive the builder.
  const SourceFacts& facts_;
  Event event;
  common::JsonObject json;
};

// `slot` counts from 0 and is not range-checked; the number shown counts from 1, so slot 0 is told
// as pattern 1.
void add_pattern(EventBuilder& builder, const SourceFacts& facts, std::size_t slot) {
  const PatternConfig& pattern = facts.source->patterns[slot];
  builder.raw("pattern", std::to_string(slot + 1), "QUORVEL_PATTERN_NUMBER");
  builder.text("pattern_name", pattern.name, "QUORVEL_PATTERN");
  builder.text("pattern_file", pattern.path, "QUORVEL_PATTERN_FILE");
}

// Keeps trailing zeros: 2.5 with 3 decimals gives "2.500".
std::string fixed_text(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

std::string iso_time(WallTime time) {
  const auto since_epoch = time.time_since_epoch();
  // Negative before 1970, as % keeps the sign: -1250 ms leaves -250, raised below to 750. With the
  // seconds floored to -2 that is again -1.250 s; truncating them to -1 would be a second off.
  const auto milliseconds =
      std::chrono::floor<std::chrono::milliseconds>(since_epoch).count() % 1000;
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // Appended where strftime stopped, since it has no field for milliseconds; %03d keeps the zeros,
  // so 7 ms is ".007".
  std::snprintf(text + length, sizeof text - length, ".%03dZ",
                static_cast<int>(milliseconds < 0 ? milliseconds + 1000 : milliseconds));
  return text;
}

std::string seconds_text(std::int64_t sample) {
  // The cast makes this a division of doubles; a sample equal to SampleRateHz gives "1.000000".
  return fixed_text(static_cast<double>(sample) / kernels::SampleRateHz, 6);
}

std::string shown_location(const std::string& location) {
  const std::size_t scheme_end = location.find("://");
  if (scheme_end == std::string::npos) {
    return location;
  }
  const std::size_t authority = scheme_end + 3;
  const std::size_t path = location.find_first_of("/?#", authority);
  const std::size_t at = location.rfind('@', path == std::string::npos ? location.size() : path);
  if (at == std::string::npos || at < authority) {
    return location;
  }
  return location.substr(0, authority) + location.substr(at + 1);
}

// An optional value that is not set leaves its member out altogether, rather than writing a null.
Event detection_event(const SourceFacts& facts, const Occurrence& occurrence,
                      std::optional<WallTime> time, std::optional<double> latency_s,
                      const std::optional<std::string>& check_file) {
  EventBuilder builder(facts, "detection", facts.source->patterns[occurrence.pattern].name);
  add_pattern(builder, facts, occurrence.pattern);
  builder.raw("start_s", seconds_text(occurrence.start_sample), "QUORVEL_START_S");
  if (time) {
    builder.text("time", iso_time(*time), "QUORVEL_TIME");
  }
  builder.raw("coincidence", std::to_string(occurrence.coincidence), "QUORVEL_COINCIDENCE");
  // These go to the JSON alone, as do gain_db and latency_s below; no variable is set for them.
  builder.json.number("best_agreement", occurrence.best_agreement)
      .number("sum", occurrence.stats.sum)
      .number("min", occurrence.stats.min)
      .number("max", occurrence.stats.max)
      .number("first_block", static_cast<long long>(occurrence.first_block))
      .number("last_block", static_cast<long long>(occurrence.last_block));
  if (facts.gain_db) {
    builder.json.raw("gain_db", fixed_text(*facts.gain_db, 2));
  }
  if (occurrence.speed_percent) {
    builder.raw("speed_percent", fixed_text(*occurrence.speed_percent, 3), "QUORVEL_SPEED_PERCENT");
  }
  if (latency_s) {
    builder.json.raw("latency_s", fixed_text(*latency_s, 3));
  }
  if (check_file) {
    builder.text("check_file", *check_file, "QUORVEL_CHECK_FILE");
  }
  return builder.done();
}

Event repeats_event(const SourceFacts& facts, const Repeats& repeats) {
  EventBuilder builder(facts, "repeated", facts.source->patterns[repeats.pattern].name);
  add_pattern(builder, facts, repeats.pattern);
  builder.raw("count", std::to_string(repeats.count), "QUORVEL_COUNT");
  // Shares QUORVEL_START_S with detections, though the JSON member has a name of its own.
  builder.raw("first_start_s", seconds_text(repeats.first_start_sample), "QUORVEL_START_S");
  builder.raw("last_start_s", seconds_text(repeats.last_start_sample), "QUORVEL_LAST_START_S");
  builder.json.raw("hold_off_s", fixed_text(facts.source->hold_off_s, 3));
  return builder.done();
}

Event connected_event(const SourceFacts& facts, WallTime time) {
  EventBuilder builder(facts, "connected");
  // Goes through shown_location so that no password reaches the outputs.
  builder.text("location", shown_location(facts.source->location), "QUORVEL_LOCATION");
  builder.text("time", iso_time(time), "QUORVEL_TIME");
  return builder.done();
}

Event gap_event(const SourceFacts& facts, WallTime from, WallTime to, std::int64_t at_sample,
                const std::string& why) {
  EventBuilder builder(facts, "gap");
  builder.text("from", iso_time(from), "QUORVEL_FROM");
  builder.text("to", iso_time(to), "QUORVEL_TO");
  // Wall-clock time between the two ends, whereas at_s is a position in the sound: from
  // 12:00:03.250 to 12:00:05.000 gives 1.750.
  builder.raw("missed_s", fixed_text(std::chrono::duration<double>(to - from).count(), 3),
              "QUORVEL_MISSED_S");
  builder.raw("at_s", seconds_text(at_sample), "QUORVEL_START_S");
  builder.text("why", why, "QUORVEL_WHY");
  return builder.done();
}

Event ended_event(const SourceFacts& facts, WallTime time, std::int64_t at_sample,
                  const std::string& why) {
  EventBuilder builder(facts, "ended");
  builder.text("time", iso_time(time), "QUORVEL_TIME");
  builder.raw("at_s", seconds_text(at_sample), "QUORVEL_START_S");
  builder.text("why", why, "QUORVEL_WHY");
  return builder.done();
}

Event silence_event(const SourceFacts& facts, WallTime time, std::int64_t from_sample) {
  EventBuilder builder(facts, "silence");
  builder.raw("start_s", seconds_text(from_sample), "QUORVEL_START_S");
  builder.text("time", iso_time(time), "QUORVEL_TIME");
  return builder.done();
}

Event sound_event(const SourceFacts& facts, WallTime time, std::int64_t from_sample,
                  std::int64_t at_sample) {
  EventBuilder builder(facts, "sound");
  builder.raw("start_s", seconds_text(at_sample), "QUORVEL_START_S");
  // A length, not a position: the samples from the start of the silence to the returning sound.
  builder.raw("silent_s", seconds_text(at_sample - from_sample), "QUORVEL_SILENT_S");
  builder.text("time", iso_time(time), "QUORVEL_TIME");
  return builder.done();
}

}  // namespace watch
