#include "watch/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

class ConfigFileTest : public testing::Test {
 protected:
  std::string write(const std::string& text) {
    const std::string path = directory_.file("watch.toml");
    testing_support::write_text(path, text);
    return path;
  }

  testing_support::ScratchDirectory directory_;
};

TEST_F(ConfigFileTest, SourcesTakeTheDefaultsAndTheirOwnValues) {
  const auto config = watch::read_config_file(write(R"(
jobs = 3
reconnect = 5
stall_timeout = 20
[outputs]
events = "/var/lib/quorvel-watch/events.jsonl"
mqtt = "mqtt://broker/quorvel"
mqtt_discovery = true
check_files = "/var/lib/quorvel-watch/checks"
check_files_limit = 50
[defaults]
patterns = ["jingle=/etc/q/j.wav", "/etc/q/spot.wav"]
threshold = 27
hold_off = 30
[[sources]]
location = "http://radio.example.org/live.mp3"
[[sources]]
name = "kitchen"
location = "device:alsa_input.usb"
patterns = "/etc/q/kettle.wav"
threshold = [20]
silence = 60
speed_tolerance = 0
)"),
                                              8);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->jobs, 3u);
  EXPECT_EQ(config->reconnect_attempts, 5);
  EXPECT_EQ(config->stall_timeout_s, 20);
  EXPECT_EQ(config->outputs.mqtt_url, "mqtt://broker/quorvel");
  EXPECT_TRUE(config->outputs.mqtt_discovery);
  EXPECT_EQ(config->outputs.check_files_directory, "/var/lib/quorvel-watch/checks");
  EXPECT_EQ(config->outputs.check_files_limit, 50u);
  ASSERT_EQ(config->sources.size(), 2u);
  const watch::SourceConfig& radio = config->sources[0];
  EXPECT_EQ(radio.name, "live.mp3");
  ASSERT_EQ(radio.patterns.size(), 2u);
  EXPECT_EQ(radio.patterns[0].name, "jingle");
  EXPECT_EQ(radio.patterns[1].name, "spot");
  EXPECT_EQ(radio.hold_off_s, 30);
  EXPECT_EQ(radio.speed_tolerance_percent, 1) << "live sources are searched 1 % off speed";
  const watch::SourceConfig& kitchen = config->sources[1];
  EXPECT_EQ(kitchen.name, "kitchen");
  EXPECT_EQ(kitchen.kind, watch::SourceKind::Device);
  ASSERT_EQ(kitchen.patterns.size(), 1u);
  EXPECT_EQ(kitchen.threshold(0), 20u);
  EXPECT_EQ(kitchen.silence_s, 60);
  EXPECT_EQ(kitchen.hold_off_s, 30);
  EXPECT_EQ(kitchen.speed_tolerance_percent, 0);
}

// Any number of patterns per source, each source's thresholds by name from its own file; what
// the file and the patterns disagree on is told, the file's unreadable lines refused.
TEST_F(ConfigFileTest, ThresholdsFilesGiveEachSourceItsPatternsThresholdsByName) {
  const std::string thresholds = directory_.file("thresholds");
  testing_support::write_text(thresholds, "# thresholds by pattern name\nd 12\nb 40\nzz 5\n");
  auto config = watch::read_config_file(write(R"(
[[sources]]
location = "-"
patterns = ["a.wav", "b.wav", "c.wav", "d.wav", "e.wav"]
thresholds_file = ")" + thresholds + R"("
[[sources]]
name = "plain"
location = "device:x"
patterns = ["a.wav", "b.wav", "c.wav", "d.wav"]
threshold = [1, 2, 3, 4]
)"),
                                        1);
  ASSERT_TRUE(config.ok()) << config.error();
  const auto notes = watch::apply_threshold_files(*config);
  ASSERT_TRUE(notes.ok()) << notes.error();
  EXPECT_EQ(config->sources[0].thresholds, (std::vector<unsigned>{27, 40, 27, 12, 27}));
  EXPECT_EQ(config->sources[1].thresholds, (std::vector<unsigned>{1, 2, 3, 4}));
  EXPECT_EQ(*notes, (std::vector<std::string>{
                        "stdin: the pattern a is not in " + thresholds + ": threshold 27",
                        "stdin: the pattern c is not in " + thresholds + ": threshold 27",
                        "stdin: the pattern e is not in " + thresholds + ": threshold 27",
                        "stdin: " + thresholds +
                            " names zz, which is no pattern of this run: "
                            "passed over"}));
  testing_support::write_text(thresholds, "b 40\nb41\n");
  const auto refused = watch::apply_threshold_files(*config);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "stdin: " + thresholds + " line 2 is not NAME THRESHOLD (a threshold from 0 to 99)");
}

TEST_F(ConfigFileTest, MistakesNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"jobs = 0\n", "watch.toml:1: jobs wants a number from 1 to 1024"},
      {"[[sources]]\nlocation = \"-\"\npaterns = [\"a.wav\"]\n",
       "watch.toml:3: a source has no key paterns"},
      {"[[sources]]\npatterns = [\"a.wav\"]\n",
       "watch.toml:1: a source wants a location (location = \"...\")"},
      {"[defaults]\nthreshold = 100\n", "watch.toml:2: threshold wants numbers from 0 to 99"},
      {"[defaults]\nhold_off = \"long\"\n", "watch.toml:2: hold_off wants a number"},
      {"[outputs]\nmqtt = 1\n", "watch.toml:2: mqtt wants a string"},
      {"[outputs]\ncheck_files_limit = 0\n",
       "watch.toml:2: check_files_limit wants a number from 1 to 1000000"},
      {"colour = 1\n", "watch.toml:1: the file has no key colour"},
      {"[[sources]]\nname = \"a b\"\nlocation = \"-\"\n",
       "watch.toml:2: name wants letters, digits, '.', '_' and '-' only"},
      {"[[sources]]\nlocation = \"-\"\n",
       "watch.toml: source stdin has no pattern to watch for (-p PATTERN)"},
  };
  for (const auto& [text, message] : cases) {
    const auto config = watch::read_config_file(write(text), 1);
    ASSERT_FALSE(config.ok()) << text;
    EXPECT_EQ(config.error(), directory_.file(message)) << text;
  }
}

TEST_F(ConfigFileTest, WhatIsNotATomlFileIsRefusedWithoutWaiting) {
  const auto broken = watch::read_config_file(write("[outputs\n"), 1);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind(directory_.file("watch.toml:1: "), 0), 0u) << broken.error();
  const std::string fifo = directory_.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto refused = watch::read_config_file(fifo, 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "cannot read the configuration " + fifo + ": it is not a regular file");
  const auto missing = watch::read_config_file(directory_.file("none.toml"), 1);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("none.toml"), std::string::npos) << missing.error();
}

}  // namespace
