#include "watch/watch_events.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

watch::SourceConfig radio() {
  watch::SourceConfig source;
  source.name = "radio1";
  source.location = "http://user:pw@radio.example.org/live.mp3";
  source.patterns = {{"jingle", "/etc/q/jingle.wav"}, {"spot", "/etc/q/spot \"1\".wav"}};
  return source;
}

std::string value_of(const event_outputs::Event& event, const std::string& name) {
  for (const auto& [key, value] : event.environment) {
    if (key == name) {
      return value;
    }
  }
  return "(none)";
}

TEST(WatchEventsTest, TimesAreUtcToTheMillisecond) {
  const watch::WallTime time =
      std::chrono::sys_days{std::chrono::year{2027} / 1 / 1} + 12h + 3s + 250ms + 900us;
  EXPECT_EQ(watch::iso_time(time), "2027-01-01T12:00:03.250Z");
  EXPECT_EQ(watch::iso_time(std::chrono::sys_days{std::chrono::year{1999} / 12 / 31} + 23h + 59min +
                            59s + 999ms),
            "1999-12-31T23:59:59.999Z");
}

TEST(WatchEventsTest, LocationsShownLeaveCredentialsOut) {
  EXPECT_EQ(watch::shown_location("http://user:pw@radio.example.org/live.mp3"),
            "http://radio.example.org/live.mp3");
  EXPECT_EQ(watch::shown_location("https://radio.example.org/a@b"),
            "https://radio.example.org/a@b");
  EXPECT_EQ(watch::shown_location("/srv/x@y.wav"), "/srv/x@y.wav");
}

TEST(WatchEventsTest, ADetectionIsOneJsonLineAndTheSameAsEnvironment) {
  const watch::SourceConfig source = radio();
  watch::SourceFacts facts{&source, std::string("News \"at\" six"), std::nullopt};
  watch::Occurrence occurrence;
  occurrence.pattern = 1;
  occurrence.start_sample = 247'603;  // 40.300 s and a fraction
  occurrence.coincidence = 41;
  occurrence.best_agreement = 12'000;
  occurrence.stats = {100, 5, 60};
  occurrence.first_block = 15;
  occurrence.last_block = 16;
  occurrence.speed_percent = -0.02;
  const watch::WallTime time = std::chrono::sys_days{std::chrono::year{2027} / 1 / 1} + 1s;
  const event_outputs::Event event = watch::detection_event(facts, occurrence, time);
  EXPECT_EQ(event.json,
            "{\"type\":\"detection\",\"source\":\"radio1\",\"pattern\":2,\"pattern_name\":"
            "\"spot\",\"pattern_file\":\"/etc/q/spot \\\"1\\\".wav\",\"start_s\":40.299967,"
            "\"time\":\"2027-01-01T00:00:01.000Z\",\"coincidence\":41,\"best_agreement\":12000,"
            "\"sum\":100,\"min\":5,\"max\":60,\"first_block\":15,\"last_block\":16,"
            "\"speed_percent\":-0.020,\"title\":\"News \\\"at\\\" six\"}");
  EXPECT_EQ(event.type, "detection");
  EXPECT_EQ(event.source, "radio1");
  EXPECT_EQ(event.pattern, "spot");
  EXPECT_EQ(value_of(event, "QUORVEL_PATTERN"), "spot");
  EXPECT_EQ(value_of(event, "QUORVEL_START_S"), "40.299967");
  EXPECT_EQ(value_of(event, "QUORVEL_TITLE"), "News \"at\" six");
  EXPECT_EQ(value_of(event, "QUORVEL_TIME"), "2027-01-01T00:00:01.000Z");
}

TEST(WatchEventsTest, ASourcesOwnEventsNameNoPatternAndHideCredentials) {
  const watch::SourceConfig source = radio();
  const watch::SourceFacts facts{&source, std::nullopt, std::nullopt};
  const watch::WallTime from = std::chrono::sys_days{std::chrono::year{2027} / 1 / 1};
  const event_outputs::Event gap =
      watch::gap_event(facts, from, from + 2500ms, 6144 * 10, "the stream ended");
  EXPECT_EQ(gap.json,
            "{\"type\":\"gap\",\"source\":\"radio1\",\"from\":\"2027-01-01T00:00:00.000Z\","
            "\"to\":\"2027-01-01T00:00:02.500Z\",\"missed_s\":2.500,\"at_s\":10.000000,"
            "\"why\":\"the stream ended\"}");
  EXPECT_TRUE(gap.pattern.empty());
  const event_outputs::Event connected = watch::connected_event(facts, from);
  EXPECT_EQ(connected.json.find("pw"), std::string::npos) << connected.json;
  EXPECT_NE(connected.json.find("http://radio.example.org/live.mp3"), std::string::npos);
}

}  // namespace
