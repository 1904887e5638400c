#include "event_outputs/mqtt_text.h"

#include <gtest/gtest.h>

#include "event_outputs/home_assistant_discovery.h"
#include "event_outputs/mqtt_topics.h"

namespace {

using event_outputs::topic_level;

// Names come from file names, URLs and stream titles: none of them may add a level, subscribe
// by wildcard, or make a topic the broker refuses (and so an event that can never leave).
TEST(MqttText, TopicLevelsHoldNoWildcardSeparatorOrUnsafeCharacter) {
  const std::pair<std::string, std::string> levels[] = {
      {"doorbell", "doorbell"},
      {"radio one", "radio one"},
      {"a/b", "a_b"},
      {"+", "_"},
      {"#all", "_all"},
      {"", "_"},
      {std::string("nul\0byte", 8), "nul_byte"},
      {"tab\there", "tab_here"},
      {"Größe", "Größe"},
      {"\xc3(", "_("},          // a lead byte without its continuation
      {"\xed\xa0\x80", "___"},  // a UTF-16 surrogate
      {"\xef\xbf\xbf", "___"},  // U+FFFF, a non-character
      {"\xc2\x85", "__"},       // U+0085, a C1 control
      {"jingle.wav", "jingle.wav"},
  };
  for (const auto& [name, level] : levels) {
    EXPECT_EQ(topic_level(name), level) << name;
  }
}

TEST(MqttText, ALongNameIsCutBetweenCharacters) {
  std::string name;
  for (int count = 0; count < 150; ++count) {
    name += "é";  // two bytes each
  }
  const std::string level = topic_level(name);
  EXPECT_EQ(level.size(), 200U);
  EXPECT_EQ(level, name.substr(0, 200));
}

TEST(MqttText, EventTopicsAreSourceThenPatternOrType) {
  event_outputs::Event detection{"detection", "radio/1", "jingle+", "{}", {}};
  EXPECT_EQ(event_outputs::event_topic("home/quorvel", detection), "home/quorvel/radio_1/jingle_");
  event_outputs::Event gap{"gap", "radio/1", "", "{}", {}};
  EXPECT_EQ(event_outputs::event_topic("q", gap), "q/radio_1/gap");
  EXPECT_EQ(event_outputs::status_topic("q"), "q/status");
}

TEST(MqttText, HomeAssistantEventPutsTheEventTypeFirst) {
  event_outputs::Event detection{"detection", "radio", "jin\"gle", "{\"type\":\"detection\"}", {}};
  EXPECT_EQ(event_outputs::home_assistant_event(detection),
            "{\"event_type\":\"jin\\\"gle\",\"type\":\"detection\"}");
  detection.json = "{}";
  EXPECT_EQ(event_outputs::home_assistant_event(detection), "{\"event_type\":\"jin\\\"gle\"}");
  EXPECT_EQ(event_outputs::home_assistant_id("radio one/é"), "radio_one___");
}

}  // namespace
