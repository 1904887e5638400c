/*
 * Checks how command-line words become a configuration to watch by, and how wrong words become one
 * message, without starting the program. The tests go through a small helper whose result holds
 * either the options or an error text. Error texts are compared whole, so a change of wording in
 * the parser has to be made here too. Most paths named are never created, as parsing must not
 * depend on them; only the pattern directories are real. The last test leaves the parser out and
 * divides a configuration built by hand.
 */
#include "watch/watch_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

// Takes the words after the program's name, which is itself left out. The pointers are borrowed:
// strings that are not literals must outlive the call.
common::Result<watch::WatchOptions> parse(std::vector<const char*> arguments) {
  return watch::parse_watch_options(arguments, 4);
}

TEST(WatchOptionsTest, TheCommandLineGivesEverySourceTheSameComparison) {
  // Values come in each accepted form: in the next word (-t 27,22), after an equals sign
  // (--hold-off=30) and joined to a short option (-j2).
  const auto options =
      parse({"-p", "jingle.wav", "--pattern=door=bell.wav", "-t", "27,22", "--hold-off=30",
             "--silence", "10", "--speed-tolerance=1", "--gain=6", "--follow", "radio=http://r/a",
             "/srv/rec.wav", "--events=/var/e.jsonl", "-j2"});
  ASSERT_TRUE(options.ok()) << options.error();
  const watch::WatchConfig& config = options->config;
  ASSERT_EQ(config.sources.size(), 2u);
  EXPECT_EQ(config.jobs, 2u);
  EXPECT_EQ(config.outputs.events_path, "/var/e.jsonl");
  for (const watch::SourceConfig& source : config.sources) {
    ASSERT_EQ(source.patterns.size(), 2u);
    EXPECT_EQ(source.patterns[1].name, "door");
    // Thresholds are counted from 0 in the order of the patterns: of 27,22 the second pattern,
    // door, gets 22.
    EXPECT_EQ(source.threshold(1), 22u);
    EXPECT_EQ(source.hold_off_s, 30);
    EXPECT_EQ(source.silence_s, 10);
    EXPECT_EQ(source.speed_tolerance_percent, 1);
    EXPECT_EQ(source.gain.db, 6);
  }
  EXPECT_EQ(config.sources[0].name, "radio");
  EXPECT_FALSE(config.sources[0].follow) << "a stream is not a file";
  EXPECT_TRUE(config.sources[1].follow);
}

// Live sources often run off speed: 1 % is searched unless the command line says otherwise.
TEST(WatchOptionsTest, TheSpeedToleranceIsOnePercentUnlessToldOtherwise) {
  // A tolerance of 0 must count as a value given, not as an option left out; 2.5 shows that
  // fractions are kept.
  const std::pair<std::vector<const char*>, double> cases[] = {
      {{"-p", "a.wav", "-"}, 1},
      {{"-p", "a.wav", "--speed-tolerance=0", "-"}, 0},
      {{"-p", "a.wav", "--speed-tolerance=2.5", "-"}, 2.5},
  };
  for (const auto& [arguments, percent] : cases) {
    const auto options = parse(arguments);
    ASSERT_TRUE(options.ok()) << options.error();
    EXPECT_EQ(options->config.sources.at(0).speed_tolerance_percent, percent) << arguments[2];
  }
}

TEST(WatchOptionsTest, WrongCommandLinesAreOneLineEach) {
  // Each case has one mistake. The two name clashes differ: a pattern is named by its file without
  // the extension, so a.wav and x/a.wav are both a, while a source keeps it, so /x/r.wav and
  // /y/r.wav are both r.wav. Three thresholds for four patterns are refused because a list must
  // have one entry or one per pattern.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"-p", "a.wav"}, "no source to watch (give one or more: -, a file, a URL, device:NAME)"},
      {{"x.wav"}, "source x.wav has no pattern to watch for (-p PATTERN)"},
      {{"-p", "a.wav", "-p", "b.wav", "-p", "c.wav", "-p", "d.wav", "-t", "1,2,3", "-"},
       "source stdin: --threshold gives 3 thresholds for 4 patterns: give one, or one per "
       "pattern"},
      {{"-p", "a.wav", "-t", "27,22", "-"},
       "source stdin: --threshold gives 2 thresholds for 1 patterns: give one, or one per "
       "pattern"},
      {{"-p", "a.wav", "-p", "x/a.wav", "-"},
       "source stdin: two patterns are named a: name them apart (NAME=FILE)"},
      {{"-p", "a.wav", "/x/r.wav", "/y/r.wav"},
       "two sources are named r.wav: name them apart (NAME=SOURCE)"},
      {{"-p", "a.wav", "--gain=auto", "-"},
       "--gain wants a number of dB from -60 to 60 (a live source is read once, so not auto), "
       "not \"auto\""},
      {{"-p", "a.wav", "--hold-off=-1", "-"},
       "--hold-off wants a number of seconds from 0 to 86400, not \"-1\""},
      {{"-p", "a.wav", "--speed-tolerance=6", "-"},
       "--speed-tolerance wants a percentage from 0 to 5, not \"6\""},
      {{"--config=w.toml", "-p", "a.wav"},
       "--config takes the sources, patterns and outputs from the file: give --pattern there, "
       "or leave out --config"},
      {{"--config=w.toml", "radio.mp3"},
       "--config takes the sources from the file, not \"radio.mp3\""},
      {{"--shard=3/2", "--config=w.toml"},
       "--shard wants K/N, this instance's share K of N (as "
       "1/3), not \"3/2\""},
      {{"-p", "a.wav", "--check-files-limit=0", "-"},
       "--check-files-limit wants a number from 1 to 1000000, not \"0\""},
      {{"--colour"}, "unknown option --colour (--help lists the options)"},
  };
  for (const auto& [arguments, message] : cases) {
    const auto options = parse(arguments);
    ASSERT_FALSE(options.ok()) << message;
    EXPECT_EQ(options.error(), message);
  }
}

// A directory of patterns stands for its files, in the order of their names, each named by its
// stem; with thresholds per pattern as for the files given one by one.
TEST(WatchOptionsTest, APatternDirectoryGivesEachOfItsFiles) {
  const testing_support::ScratchDirectory scratch;
  const std::string library = scratch.file("library");
  std::filesystem::create_directory(library);
  // Written out of alphabetical order, so that the order expected below cannot come from the order
  // of creation. Empty files are enough, since only their names count here.
  for (const char* name : {"ring.wav", "alarm.wav", "chime.wav"}) {
    testing_support::write_text(library + "/" + name, "");
  }
  std::filesystem::create_directory(scratch.file("empty"));
  // The directory's three files take the first places and door the fourth, so the thresholds fall
  // as alarm 20, chime 21, ring 22 and door 23; index 2 below is therefore ring's 22.
  const auto options =
      parse({"-p", library.c_str(), "-p", "door=bell.wav", "-t", "20,21,22,23", "-"});
  ASSERT_TRUE(options.ok()) << options.error();
  const watch::SourceConfig& source = options->config.sources.front();
  std::vector<std::string> names;
  for (const watch::PatternConfig& pattern : source.patterns) {
    names.push_back(pattern.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alarm", "chime", "ring", "door"}));
  EXPECT_EQ(source.patterns[0].path, library + "/alarm.wav");
  EXPECT_EQ(source.threshold(2), 22u);

  // Kept in named strings because the table below holds only pointers into them, used until its
  // loop is done.
  const std::string empty = scratch.file("empty");
  const std::string named = "lib=" + library;
  // One name cannot stand for several files, so NAME= is refused before a directory; names taken
  // from a directory also clash with those of patterns given singly, as ring does here.
  const std::pair<std::vector<const char*>, std::string> refused[] = {
      {{"-p", empty.c_str(), "-"}, "source stdin: " + empty + " holds no pattern files"},
      {{"-p", named.c_str(), "-"},
       "source stdin: the patterns in " + library + " are named by their files, not lib"},
      {{"-p", library.c_str(), "-p", "x/ring.wav", "-"},
       "source stdin: two patterns are named ring: name them apart (NAME=FILE)"},
  };
  for (const auto& [arguments, message] : refused) {
    const auto refusal = parse(arguments);
    ASSERT_FALSE(refusal.ok()) << message;
    EXPECT_EQ(refusal.error(), message);
  }
}

TEST(WatchOptionsTest, TheConfigurationGoesWithItsShareAndCheck) {
  const auto options = parse({"--config=w.toml", "--shard=2/3", "--check-config", "-q"});
  ASSERT_TRUE(options.ok()) << options.error();
  EXPECT_EQ(options->config_path, "w.toml");
  EXPECT_TRUE(options->check_config);
  // K counts from 1, so 2/3 is the second of three shares and is stored as written.
  EXPECT_EQ(options->config.shard, (watch::Shard{2, 3}));
}

TEST(WatchOptionsTest, ShardsShareTheSourcesOutWholeAndApart) {
  watch::WatchConfig config;
  for (int i = 0; i < 300; ++i) {
    watch::SourceConfig source;
    source.name = "stream-" + std::to_string(i);
    config.sources.push_back(source);
  }
  std::size_t total = 0;
  for (unsigned index = 1; index <= 3; ++index) {
    config.shard = watch::Shard{index, 3};
    const std::size_t share = watch::sources_of_shard(config).size();
    // An even split would give 100 each. The bound of 70 allows an uneven one but fails when a
    // shard is left with too little.
    EXPECT_GT(share, 70u) << "shard " << index << " of 3";
    total += share;
  }
  EXPECT_EQ(total, 300u);
}

}  // namespace
