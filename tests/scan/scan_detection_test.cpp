// The scanner's detection options as an operator uses them: one threshold per pattern, a gain
// for a quiet recording, and a speed tolerance for a recording running fast or slow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernels/kernel_types.h"
#include "scan_runs.h"
#include "support/json_lines.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"
#include "support/test_recordings.h"

namespace {

using scan_testing::fields_of;
using scan_testing::ScanRun;
using testing_support::Bytes;
using testing_support::lines_of;
using testing_support::read_text;
using testing_support::wav_file;

constexpr std::size_t Block = kernels::BlockSamples;
constexpr std::size_t RecordingBlocks = 20;

struct Placement {
  std::size_t pattern;  // 0 to 2
  std::size_t offset;   // first sample in the recording's file
};

const Placement Placements[] = {
    {0, 3 * Block + 5'000},   // blocks 4 and 5
    {1, 8 * Block + 9'000},   // blocks 9 and 10
    {2, 14 * Block + 1'000},  // blocks 15 and 16
};

// The patterns laid into faint noise where Placements say.
Bytes quiet_recording(const std::vector<Bytes>& patterns) {
  Bytes samples = testing_support::noise(RecordingBlocks * Block + 321, 99, 0x80 - 2, 0x80 + 2);
  for (const Placement& placement : Placements) {
    std::copy(patterns[placement.pattern].begin(), patterns[placement.pattern].end(),
              samples.begin() + static_cast<std::ptrdiff_t>(placement.offset));
  }
  return samples;
}

// The recording's samples as 16-bit, `gain_db` down.
Bytes sixteen_bits(const Bytes& samples, double gain_db) {
  const double gain = std::pow(10.0, gain_db / 20.0);
  Bytes bytes;
  for (const std::uint8_t sample : samples) {
    const auto value = static_cast<std::int16_t>(std::lround((sample - 128) * 256 * gain));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  }
  return bytes;
}

// The number after "name": in a JSON line.
double json_number(const std::string& line, const std::string& name) {
  return nlohmann::json::parse(line).at(name).get<double>();
}

// FNV-1a: a digest of an output known byte for byte.
std::uint64_t digest(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  return hash;
}

class ScanDetection : public ::testing::Test {
 protected:
  ScanDetection() {
    for (std::uint32_t pattern = 0; pattern < 3; ++pattern) {
      patterns_.push_back(testing_support::noise(Block, pattern + 1));
      pattern_paths_.push_back(directory_.write("pattern" + std::to_string(pattern + 1) + ".wav",
                                                wav_file(patterns_.back())));
    }
    recording_ = quiet_recording(patterns_);
    recording_path_ = directory_.write("recording.wav", wav_file(recording_));
  }

  ScanRun scan(const std::string& arguments, const std::string& feed = "") const {
    return scan_testing::run_scan(directory_.path(), arguments, feed);
  }

  std::string patterns() const {
    return "-p " + pattern_paths_[0] + " -p " + pattern_paths_[1] + " -p " + pattern_paths_[2] +
           " ";
  }

  // Each block's coincidence of `pattern` (0 to 2) in a CSV of one recording.
  static std::vector<int> coincidences(const std::string& csv, std::size_t pattern,
                                       std::size_t fields_per_pattern = 4) {
    std::vector<int> values;
    const std::vector<std::string> lines = lines_of(csv);
    for (std::size_t line = 1; line < lines.size(); ++line) {
      values.push_back(std::stoi(fields_of(lines[line]).at(2 + fields_per_pattern * pattern)));
    }
    return values;
  }

  testing_support::ScratchDirectory directory_;
  std::vector<Bytes> patterns_;
  std::vector<std::string> pattern_paths_;
  Bytes recording_;
  std::string recording_path_;
};

// Without the new options, the table, the CSV and the events are what they always were, byte
// for byte (digests of the scanner's output before the options existed; the events' since
// neighbouring blocks whose detections overlap in time make one event, the table's since its
// lines end without spaces).
TEST_F(ScanDetection, WithoutTheNewOptionsTheOutputIsAsBefore) {
  const std::string all = patterns() + recording_path_;
  const ScanRun table = scan("-q " + all);
  const ScanRun csv = scan("--csv " + all);
  const ScanRun events = scan("--format=jsonl --threshold=0 " + all);
  ASSERT_EQ(table.status, 0) << table.err;
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_EQ(events.status, 0) << events.err;
  // The paths differ from run to run: the events are compared without them.
  std::string events_without_paths;
  for (const std::string& line : lines_of(events.out)) {
    events_without_paths += line.substr(line.find("\"pattern\"")) + '\n';
  }
  EXPECT_EQ(digest(table.out), 7275026422553246395ULL) << table.out;
  EXPECT_EQ(digest(csv.out), 544467294750000023ULL) << csv.out;
  EXPECT_EQ(digest(events_without_paths), 4450835931648507208ULL) << events_without_paths;
}

// Each pattern is detected at its own threshold: in the table's marks, the summary and the
// events. A list that does not fit the patterns is refused.
TEST_F(ScanDetection, EachPatternHasItsOwnThreshold) {
  const ScanRun csv = scan("--csv " + patterns() + recording_path_);
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Pattern 2's threshold just above its occurrence's coincidence, pattern 3's at it.
  const std::vector<int> second = coincidences(csv.out, 1);
  const std::vector<int> third = coincidences(csv.out, 2);
  const int second_best = second[9];
  const int third_best = third[15];
  ASSERT_GE(second_best, 27);
  ASSERT_GE(third_best, 27);
  const std::string thresholds =
      "--threshold=27," + std::to_string(second_best + 1) + "," + std::to_string(third_best) + " ";
  const ScanRun table = scan(thresholds + patterns() + recording_path_);
  ASSERT_EQ(table.status, 0) << table.err;
  const std::vector<std::string> lines = lines_of(table.out);
  ASSERT_GE(lines.size(), 1 + RecordingBlocks);
  std::vector<std::vector<std::size_t>> marked(3);
  for (std::size_t block = 1; block <= RecordingBlocks; ++block) {
    for (std::size_t pattern = 0; pattern < 3; ++pattern) {
      // Each pattern's column is 12 characters wide, its mark last, after block and start.
      if (lines[block][17 + 12 * pattern + 11] == '*') {
        marked[pattern].push_back(block);
      }
    }
  }
  EXPECT_EQ(marked[0], (std::vector<std::size_t>{5}));
  EXPECT_EQ(marked[1], (std::vector<std::size_t>{}));
  EXPECT_EQ(marked[2], (std::vector<std::size_t>{16}));
  EXPECT_NE(table.out.find("pattern 1 (" + pattern_paths_[0] +
                           "): 1 detection at threshold 27\n"
                           "pattern 2 (" +
                           pattern_paths_[1] + "): 0 detections at threshold " +
                           std::to_string(second_best + 1) + "\npattern 3 (" + pattern_paths_[2] +
                           "): 1 detection at threshold " + std::to_string(third_best) + "\n"),
            std::string::npos)
      << table.out;
  const ScanRun events = scan("--format=jsonl " + thresholds + patterns() + recording_path_);
  ASSERT_EQ(events.status, 0) << events.err;
  const std::vector<std::string> event_lines = lines_of(events.out);
  ASSERT_EQ(event_lines.size(), 2u) << events.out;
  EXPECT_EQ(json_number(event_lines[0], "pattern"), 1) << event_lines[0];
  EXPECT_EQ(json_number(event_lines[0], "block"), 5) << event_lines[0];
  EXPECT_EQ(json_number(event_lines[1], "pattern"), 3) << event_lines[1];
  EXPECT_EQ(json_number(event_lines[1], "block"), 16) << event_lines[1];

  for (const char* list : {"--threshold=27,22", "--threshold=27,22,30,31"}) {
    const ScanRun refused = scan(std::string(list) + " " + patterns() + recording_path_);
    EXPECT_EQ(refused.status, 2) << list;
    EXPECT_EQ(refused.out, "") << list;
    EXPECT_TRUE(refused.err.starts_with("quorvel-scan: --threshold ")) << refused.err;
    EXPECT_EQ(lines_of(refused.err).size(), 1u) << refused.err;
  }
}

// A recording 24 dB below full scale: automatic gain brings it back up by about as much, and
// the occurrences stand out of it as they do at full level; a fixed gain does the same, and
// each event says the gain it was found at. Standard input cannot be read twice.
TEST_F(ScanDetection, GainBringsAQuietRecordingUp) {
  const std::string quiet =
      directory_.write("quiet.wav", wav_file(sixteen_bits(recording_, -24), 1, 6144, 16));
  const ScanRun full = scan("--csv " + patterns() + recording_path_);
  const ScanRun as_is = scan("--csv " + patterns() + quiet);
  const ScanRun automatic = scan("--csv --gain=auto " + patterns() + quiet);
  const ScanRun fixed = scan("--csv --gain=24 " + patterns() + quiet);
  for (const ScanRun* run : {&full, &as_is, &automatic, &fixed}) {
    ASSERT_EQ(run->status, 0) << run->err;
  }
  const std::string chosen = "quorvel-scan: gain +";
  ASSERT_TRUE(automatic.err.starts_with(chosen)) << automatic.err;
  const double gain_db = std::stod(automatic.err.substr(chosen.size()));
  EXPECT_NEAR(gain_db, 24, 0.5);
  EXPECT_NE(automatic.err.find(" dB chosen for " + quiet + "\n"), std::string::npos)
      << automatic.err;
  EXPECT_NE(automatic.err.find("\ngain +"), std::string::npos) << automatic.err;
  EXPECT_NE(automatic.err.find(" dB (auto)\n"), std::string::npos) << automatic.err;
  EXPECT_NE(fixed.err.find("\ngain +24.00 dB\n"), std::string::npos) << fixed.err;
  EXPECT_EQ(fixed.err.find("chosen for"), std::string::npos) << fixed.err;
  const std::size_t completing[] = {5, 10, 16};
  for (std::size_t pattern = 0; pattern < 3; ++pattern) {
    const std::size_t block = completing[pattern] - 1;
    const int at_full = coincidences(full.out, pattern)[block];
    EXPECT_LT(coincidences(as_is.out, pattern)[block], at_full - 5) << pattern;
    EXPECT_NEAR(coincidences(automatic.out, pattern)[block], at_full, 2) << pattern;
    EXPECT_NEAR(coincidences(fixed.out, pattern)[block], at_full, 2) << pattern;
  }

  const ScanRun events = scan("--format=jsonl --gain=-3.5 " + patterns() + quiet);
  ASSERT_EQ(events.status, 0) << events.err;
  for (const std::string& line : lines_of(events.out)) {
    EXPECT_EQ(json_number(line, "gain_db"), -3.5) << line;
  }
  const ScanRun automatic_events = scan("--format=jsonl --gain=auto " + patterns() + quiet);
  ASSERT_EQ(lines_of(automatic_events.out).size(), 3u) << automatic_events.out;
  for (const std::string& line : lines_of(automatic_events.out)) {
    EXPECT_NEAR(json_number(line, "gain_db"), gain_db, 0.006) << line;
  }

  const ScanRun piped = scan("--gain=auto " + patterns() + "-", "cat " + quiet);
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(piped.err,
            "quorvel-scan: --gain=auto reads each recording twice, and standard input can be "
            "read only once: give a file, or a gain in dB\n");
  // A fixed gain reads it once, as any scan does.
  EXPECT_EQ(scan("--csv --gain=24 " + patterns() + "-", "cat " + quiet).out, fixed.out);
}

// The same recording played about 1 % fast or slow (its file's rate off by as much, as a clock
// running off): nothing found as it is; with a speed tolerance of 2 %, each occurrence in the
// block that completes it, at the speed it runs at, from the sample it starts at.
TEST_F(ScanDetection, ASpeedToleranceFindsARecordingRunningFastOrSlow) {
  for (const std::uint32_t rate_hz : {6205U, 6083U}) {
    const double factor = rate_hz / 6144.0;
    const double speed_percent = (factor - 1) * 100;
    const std::string path = directory_.write("speed-" + std::to_string(rate_hz) + ".wav",
                                              wav_file(recording_, 1, rate_hz));
    const ScanRun plain = scan("--csv " + patterns() + path);
    const ScanRun tolerant = scan("--csv --speed-tolerance=2 " + patterns() + path);
    const ScanRun events = scan("--format=jsonl --speed-tolerance=2 " + patterns() + path);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(tolerant.status, 0) << tolerant.err;
    ASSERT_EQ(events.status, 0) << events.err;
    EXPECT_EQ(lines_of(tolerant.out)[0],
              "block,start_s,c1,sum1,min1,max1,speed1,c2,sum2,min2,max2,speed2,c3,sum3,min3,max3,"
              "speed3");
    EXPECT_NE(tolerant.err.find("speeds -2.000 % to +2.000 %: each pattern compared at 201 speeds, "
                                "0.020 % apart\n"),
              std::string::npos)
        << tolerant.err;
    const std::vector<std::string> event_lines = lines_of(events.out);
    ASSERT_EQ(event_lines.size(), std::size(Placements)) << rate_hz << ": " << events.out;
    for (std::size_t pattern = 0; pattern < 3; ++pattern) {
      const double start = static_cast<double>(Placements[pattern].offset) / factor;
      const std::size_t block = static_cast<std::size_t>(start + Block - 1) / Block + 1;
      for (const int coincidence : coincidences(plain.out, pattern)) {
        EXPECT_LT(coincidence, 27) << rate_hz << ", pattern " << pattern + 1;
      }
      const std::vector<int> found = coincidences(tolerant.out, pattern, 5);
      for (std::size_t other = 1; other <= found.size(); ++other) {
        EXPECT_EQ(found[other - 1] >= 27, other == block)
            << rate_hz << ", pattern " << pattern + 1 << ", block " << other << ": "
            << found[other - 1];
      }
      const std::vector<std::string> fields = fields_of(lines_of(tolerant.out)[block]);
      EXPECT_NEAR(std::stod(fields.at(6 + 5 * pattern)), speed_percent, 0.02) << fields.at(6);
      const std::string& line = event_lines[pattern];
      EXPECT_EQ(json_number(line, "pattern"), static_cast<double>(pattern + 1)) << line;
      EXPECT_EQ(json_number(line, "block"), static_cast<double>(block)) << line;
      EXPECT_NEAR(json_number(line, "speed_percent"), speed_percent, 0.02) << line;
      EXPECT_NEAR(json_number(line, "start_sample"), start, 8) << line;
    }
  }
  // At its own speed, every block's coincidence is at least what the pattern alone gives (the
  // pattern itself is one of the variants), and the occurrences are found at speed 0.
  const ScanRun alone = scan("--csv " + patterns() + recording_path_);
  const ScanRun tolerant = scan("--csv --speed-tolerance=0.5 " + patterns() + recording_path_);
  const ScanRun table = scan("-q --speed-tolerance=0.5 " + patterns() + recording_path_);
  // However the blocks are spread over threads, in runs or one by one.
  for (const char* jobs : {"--jobs=1 ", "--jobs=3 ", "--jobs=16 "}) {
    EXPECT_EQ(
        scan(std::string("--csv --speed-tolerance=0.5 ") + jobs + patterns() + recording_path_).out,
        tolerant.out)
        << jobs;
  }
  for (std::size_t pattern = 0; pattern < 3; ++pattern) {
    const std::vector<int> before = coincidences(alone.out, pattern);
    const std::vector<int> after = coincidences(tolerant.out, pattern, 5);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t block = 0; block < before.size(); ++block) {
      EXPECT_GE(after[block], before[block]) << pattern << ", " << block;
    }
  }
  EXPECT_EQ(lines_of(table.out)[0],
            " block    start_s  pattern 1  speed_%  pattern 2  speed_%  pattern 3  speed_%");
  EXPECT_TRUE(lines_of(table.out)[5].starts_with("     5     12.000"));
  EXPECT_NE(lines_of(table.out)[5].find("*   0.000"), std::string::npos) << lines_of(table.out)[5];
}

}  // namespace
