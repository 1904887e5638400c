// Whole comparison runs on a headless machine in virtual time: patterns recorded through the
// menu from the CD input, then played back into it at known places.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pc/services.h"
#include "state/app_state.h"
#include "support/fake_audio.h"
#include "support/shell_scenario.h"

namespace {

using shell_testing::DownKey;
using shell_testing::EnterKey;
using shell_testing::LeftKey;
using shell_testing::RightKey;

constexpr std::size_t BlockSamples = 18432;
constexpr double BlockSeconds = 3.0;
constexpr std::uint8_t EscMake = 0x01;
constexpr std::uint8_t EscBreak = 0x81;
constexpr std::uint8_t CKey = 0x2E;
constexpr std::uint8_t PgUpKey = 0x49;
constexpr std::uint8_t PgDnKey = 0x51;

std::size_t sample_at(double seconds) {
  return static_cast<std::size_t>(seconds * 6144);
}

// The CD: loud noise while the patterns are recorded, quiet noise afterwards, and on top of it
// copies of recorded patterns wherever the test places them.
class PlacedSoundInput final : public pc::AudioInput {
 public:
  explicit PlacedSoundInput(double loud_until_seconds)
      : loud_(testing_support::noise_samples(sample_at(loud_until_seconds), 7)),
        quiet_(testing_support::noise_samples(sample_at(600), 9)) {
    for (std::uint8_t& s : quiet_) {
      s = static_cast<std::uint8_t>(0x80 + (s - 0x80) / 16);  // about -24 dB
    }
  }
  std::size_t read(std::span<std::uint8_t> samples) override {
    for (std::uint8_t& s : samples) {
      s = sample(position_++);
    }
    return samples.size();
  }
  std::uint8_t sample(std::size_t at) const {
    auto placed = copies_.upper_bound(at);
    if (placed != copies_.begin()) {
      --placed;
      if (at - placed->first < placed->second.size()) {
        return placed->second[at - placed->first];
      }
    }
    if (at < loud_.size()) {
      return loud_[at];
    }
    return quiet_[at % quiet_.size()];
  }
  // Machine thread only, before the place is reached.
  void place(std::size_t at, std::vector<std::uint8_t> samples) {
    copies_[at] = std::move(samples);
  }

 private:
  std::vector<std::uint8_t> loud_;
  std::vector<std::uint8_t> quiet_;
  std::map<std::size_t, std::vector<std::uint8_t>> copies_;
  std::size_t position_ = 0;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ComparisonRunTest : public shell_testing::ShellScenario {
 protected:
  static constexpr double LoudUntil = 17.0;

  ComparisonRunTest() {
    config.start_time = pc::CivilTime{2026, 12, 22, 10, 0, 0, 0};
    config.cd = cd;
  }

  // RECORD Pattern-1 and Pattern-3 from the loud part of the CD; the cursor ends on cell 3.
  void record_patterns_one_and_three() {
    press(DownKey);
    press(EnterKey);
    pause(7);
    press(RightKey);
    press(RightKey);
    press(EnterKey);
    pause(7);
  }
  // From RECORD Pattern-3 (patterns 1 and 3 present) to COMPARISON, and Enter.
  void start_comparison_from_record_three() {
    for (const std::uint8_t key : {DownKey, DownKey, DownKey, LeftKey, LeftKey, LeftKey}) {
      press(key);
    }
    press(EnterKey);
    comparison_started_at = last_key_at;
  }
  // Places pattern `pattern`'s recorded samples so that they end in the middle of block `block`
  // of the run (block 1 is the first 3 s of capture).
  void place_pattern_ending_in_block(int pattern, int block) {
    const double start = comparison_started_at + (block - 2) * BlockSeconds + BlockSeconds / 2;
    auto input = cd;
    const std::filesystem::path file = directory / ("pattern" + std::to_string(pattern) + ".wav");
    check_at(comparison_started_at - 0.01, [input, file, start] {
      std::vector<std::uint8_t> bytes = read_file(file);
      bytes.erase(bytes.begin(), bytes.begin() + 44);
      input->place(sample_at(start), std::move(bytes));
    });
  }
  std::string log() {
    const std::vector<std::uint8_t> bytes = read_file(directory / "listing.lst");
    return {bytes.begin(), bytes.end()};
  }

  std::shared_ptr<PlacedSoundInput> cd = std::make_shared<PlacedSoundInput>(LoudUntil);
  double comparison_started_at = 0;
};

TEST_F(ComparisonRunTest, RecurringPatternsAreDetectedInTheBlocksThatCompleteThem) {
  record_patterns_one_and_three();
  start_comparison_from_record_three();
  place_pattern_ending_in_block(1, 5);
  place_pattern_ending_in_block(3, 8);
  place_pattern_ending_in_block(1, 12);
  pause(0.5);
  press(CKey);  // check files on
  // Block 30 ends 90 s after the capture started.
  pause(90.5 - (last_key_at - comparison_started_at));
  std::vector<std::uint8_t> history_attributes(80);
  then([&] {
    EXPECT_EQ(state::app().flags.block_counter, 30);
    for (int column = 0; column < 80; ++column) {
      history_attributes[static_cast<std::size_t>(column)] = attribute(14, column);
    }
  });
  pause(0.5);
  std::vector<std::string> rows;
  then([&] {
    for (int row = 0; row < 25; ++row) {
      rows.push_back(cells(row, 0, 80));  // code page 437, one byte a cell
    }
  });
  press_codes({EscMake, EscBreak});
  run_to_exit();

  ASSERT_EQ(rows.size(), 25U);
  // Box 1 detected in blocks 5 and 12, box 3 in block 8: of the last 25 blocks (6 to 30),
  // block 12 stands at the 7th place of box 1 and block 8 at the 3rd of box 3.
  EXPECT_EQ(rows[13].substr(39, 3), "  2");
  EXPECT_EQ(rows[17].substr(39, 3), "  0");
  EXPECT_EQ(rows[21].substr(39, 3), "  1");
  auto values = [&](std::size_t row) {
    std::vector<int> shown;
    for (std::size_t k = 1; k <= 25; ++k) {
      shown.push_back(std::stoi(rows[row].substr(3 * k, 2)));
    }
    return shown;
  };
  const std::vector<int> box1 = values(14);
  const std::vector<int> box3 = values(22);
  for (int k = 0; k < 25; ++k) {
    EXPECT_EQ(box1[static_cast<std::size_t>(k)] >= 27, k == 6) << "box 1, block " << k + 6;
    EXPECT_EQ(box3[static_cast<std::size_t>(k)] >= 27, k == 2) << "box 3, block " << k + 6;
    const std::uint8_t expected = k == 6 ? 0x8F : 0x07;
    EXPECT_EQ(history_attributes[static_cast<std::size_t>(3 * (k + 1))], expected);
    EXPECT_EQ(history_attributes[static_cast<std::size_t>(3 * (k + 1) + 1)], expected);
  }
  EXPECT_EQ(rows[18].substr(2, 75), std::string(75, ' ')) << "box 2 stays empty";
  EXPECT_EQ(rows[7].substr(39, 2), "27");
  EXPECT_EQ(rows[6].substr(39, 3), "Yes");
  EXPECT_EQ(rows[9].substr(39, 19), "10:00   22 Dec 2026");
  EXPECT_EQ(rows[10].substr(39, 19), "10:01   22 Dec 2026");

  EXPECT_EQ(log(),
            "\r\n\r\nStart:   10:00   22 Dec 2026   Pattern-1   Pattern-3"
            "\r\n         10:00   22 Dec 2026   Pattern-1"
            "\r\n         10:00   22 Dec 2026   Pattern-3"
            "\r\n         10:00   22 Dec 2026   Pattern-1"
            "\r\nFinish:  10:01   22 Dec 2026");

  // Each check file is the pattern header and the raw block that completed the detection.
  const std::vector<std::uint8_t> pattern_file = read_file(directory / "pattern1.wav");
  const std::vector<std::uint8_t> header(pattern_file.begin(), pattern_file.begin() + 44);
  std::size_t check_files = 0;
  for (const char* folder : {"check1", "check2", "check3"}) {
    check_files += static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(directory / folder),
                      std::filesystem::directory_iterator()));
  }
  EXPECT_EQ(check_files, 3U);
  for (const auto& [path, block] :
       std::vector<std::pair<std::filesystem::path, int>>{{directory / "check1/12221000.wav", 5},
                                                          {directory / "check1/12221000-2.wav", 12},
                                                          {directory / "check3/12221000.wav", 8}}) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 18476U) << path;
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin())) << path;
    // The block is the input from the capture's start plus (block - 1) blocks.
    const std::size_t block_start = sample_at(comparison_started_at + (block - 1) * BlockSeconds);
    std::size_t found = std::string::npos;
    for (std::size_t at = block_start - 64; at < block_start + 64; ++at) {
      bool same = true;
      for (std::size_t i = 0; i < BlockSamples && same; ++i) {
        same = cd->sample(at + i) == bytes[44 + i];
      }
      if (same) {
        found = at;
        break;
      }
    }
    EXPECT_NE(found, std::string::npos) << path << " is not the raw block " << block;
  }
}

TEST_F(ComparisonRunTest, KeysActAtOnceAndTheSettingsOutliveTheRun) {
  record_patterns_one_and_three();
  start_comparison_from_record_three();
  place_pattern_ending_in_block(1, 2);
  pause(0.5);
  for (const std::uint8_t key : {std::uint8_t{0x48}, PgUpKey, PgUpKey, PgUpKey, PgDnKey, CKey}) {
    press(key);
  }
  std::uint8_t cd_volume = 0;
  std::string during;
  then([&] {
    cd_volume = machine().card(0)->mixer.reg(0x36);
    during = cells(5, 39, 2) + "|" + cells(6, 39, 3) + "|" + cells(7, 39, 2);
  });
  pause(7);
  press_codes({EscMake});  // held: the run goes on
  pause(4);
  std::string count_while_held;
  then([&] { count_while_held = cells(13, 39, 3) + "|" + cells(24, 31, 13); });
  press_codes({EscBreak});
  pause(0.5);
  std::string menu_volume;
  then([&] { menu_volume = screen_row(9); });
  press(EnterKey);  // the cursor stayed on COMPARISON: a second run
  pause(0.5);
  std::string second_run;
  then([&] {
    second_run =
        cells(5, 39, 2) + "|" + cells(6, 39, 3) + "|" + cells(7, 39, 2) + "|" + cells(13, 39, 3);
  });
  pause(3.5);
  std::string second_run_counts;
  then([&] { second_run_counts = cells(13, 39, 3) + "|" + cells(21, 39, 3); });
  press(EscMake);
  run_to_exit();

  EXPECT_EQ(cd_volume, 29 << 3);
  EXPECT_EQ(during, "29|Yes|29");
  EXPECT_EQ(count_while_held, "  1|Return: <Esc>");
  EXPECT_NE(menu_volume.find("/CD/,  Vol.29"), std::string::npos) << menu_volume;
  EXPECT_EQ(second_run, "29|Yes|29|  0");
  EXPECT_EQ(second_run_counts, "  0|  0");
}

TEST_F(ComparisonRunTest, ASilentPatternIsRefusedWithItsScreen) {
  make_pattern_file(2);  // 18,432 samples of silence: no rises at all
  for (const std::uint8_t key : {DownKey, DownKey, DownKey, LeftKey}) {
    press(key);  // to COMPARISON: cells 1, 7 (pattern 1 is absent), 11, 10
  }
  press(EnterKey);
  std::vector<std::string> rows;
  std::vector<std::uint8_t> attributes;
  then([&] {
    for (const int row : {0, 13, 14, 22}) {
      rows.push_back(screen_row(row));
    }
    for (int column = 33; column <= 46; ++column) {
      attributes.push_back(attribute(22, column));
    }
    attributes.push_back(attribute(13, 35));
    attributes.push_back(attribute(13, 43));
    attributes.push_back(attribute(13, 44));
  });
  press(DownKey);  // any key ends the refusal
  std::string menu;
  then([&] { menu = screen_row(4); });
  run_to_exit();

  ASSERT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows[0],
            "                       *** Quorvel ***                                      v2.2");
  EXPECT_EQ(rows[1], "                   Sorry, but Your Pattern-2 is not acceptable.");
  EXPECT_EQ(rows[2], "            So, RECORD a new pattern, please (try increase the volume).");
  EXPECT_EQ(rows[3], "                                 Press any key");
  EXPECT_EQ(attributes,
            (std::vector<std::uint8_t>{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F,
                                       0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x0F, 0x07}));
  EXPECT_EQ(menu, "                             M A I N      M E N U");
}

class ComparisonWithoutMmxTest : public ComparisonRunTest {
 protected:
  ComparisonWithoutMmxTest() { config.cpu.mmx = false; }
};

TEST_F(ComparisonWithoutMmxTest, OnlyTheFirstSelectedPatternIsComparedAndTheSelectionComesBack) {
  record_patterns_one_and_three();
  start_comparison_from_record_three();
  place_pattern_ending_in_block(1, 3);
  place_pattern_ending_in_block(3, 4);
  pause(13);
  std::string run_screen;
  then([&] {
    run_screen = cells(4, 39, 3) + "|" + cells(13, 39, 3) + "|" + cells(14, 74, 3) + "|" +
                 cells(21, 39, 3) + "|" + cells(22, 2, 75);
  });
  press(EscMake);
  pause(0.5);
  std::string selection;
  then([&] { selection = screen_row(17); });
  run_to_exit();

  EXPECT_EQ(run_screen, "No |  1|  3|  0|" + std::string(75, ' '));
  EXPECT_NE(selection.find("Yes       │     No        │     Yes"), std::string::npos) << selection;
}

TEST_F(ComparisonRunTest, AnHourOfInputIsComparedBlockByBlockInOrder) {
  record_patterns_one_and_three();
  press(LeftKey);   // RECORD Pattern-2
  press(EnterKey);  // so that all three are compared
  pause(7);
  for (const std::uint8_t key : {DownKey, DownKey, DownKey, LeftKey, LeftKey}) {
    press(key);
  }
  press(EnterKey);
  comparison_started_at = last_key_at;
  pause(0.5);
  for (int i = 0; i < 27; ++i) {
    press(PgDnKey);  // threshold 0: every compared block logs a line per pattern
  }
  pause(3600 - (last_key_at - comparison_started_at) + 1);
  int blocks_delivered = -1;
  then([&] { blocks_delivered = state::app().flags.block_counter; });
  press(EscMake);
  run_to_exit();

  const std::string entries = log();
  const auto lines = static_cast<std::size_t>(std::count(entries.begin(), entries.end(), '\n'));
  // Two line breaks of the Start entry, the Finish line, three lines a block.
  const std::size_t compared = (lines - 3) / 3;
  EXPECT_EQ(compared, 1200U);
  EXPECT_EQ(blocks_delivered, static_cast<int>(compared % 256));
}

// Stands in for a processor too slow for the comparison, since the kernel runs in no virtual
// time: it takes the card's vector over from the comparison's handler and, after that handler
// has taken one of the chosen blocks, moves the clock on by more than a block. The next block
// then ends at the loop's first safe point once it is busy with the block just taken.
struct SlowBlocks {
  pc::InterruptHandler comparison_handler = nullptr;
  std::set<int> slow;  // blocks of the run, the first is 1
  int taken = 0;
  std::vector<int> held;  // the blocks the handler held back

  static void handler();
};
SlowBlocks slow_blocks;

void SlowBlocks::handler() {
  slow_blocks.comparison_handler();
  ++slow_blocks.taken;
  if (state::app().comparison.block_held == 1) {
    slow_blocks.held.push_back(slow_blocks.taken);
  }
  if (slow_blocks.slow.contains(slow_blocks.taken)) {
    pc::Clock& clock = pc::Machine::current().clock();
    clock.advance_to(clock.now() + testing_support::seconds(BlockSeconds + 0.1));
  }
}

struct HeldBlockCase {
  const char* name;
  std::set<int> slow;                       // the blocks after which time jumps
  std::vector<int> held;                    // the blocks held back
  std::vector<std::pair<int, int>> placed;  // (pattern, the block that completes it)
  std::vector<int> compared;                // in order
  // The compared blocks whose value reaches 27 in box 1 and box 3.
  std::vector<int> box1_found;
  std::vector<int> box3_found;
};
void PrintTo(const HeldBlockCase& c, std::ostream* out) {
  *out << c.name;
}

// At threshold 0 every compared block is a detection with a check file of the raw block
// compared, so the check files say which raw blocks the loop took, in order; the values in the
// boxes where the placed patterns complete say which codes it compared with which history.
class HeldBlockTest : public ComparisonRunTest,
                      public ::testing::WithParamInterface<HeldBlockCase> {
 protected:
  HeldBlockTest() { slow_blocks = SlowBlocks{}; }

  // The block whose samples `raw` holds, 0 for none.
  int block_of(const std::vector<std::uint8_t>& raw) const {
    for (int block = 1; block <= LastBlock; ++block) {
      const std::size_t block_start = sample_at(comparison_started_at + (block - 1) * BlockSeconds);
      for (std::size_t at = block_start - 64; at < block_start + 64; ++at) {
        bool same = true;
        for (std::size_t i = 0; i < BlockSamples && same; ++i) {
          same = cd->sample(at + i) == raw[i];
        }
        if (same) {
          return block;
        }
      }
    }
    return 0;
  }
  // Of the compared blocks, those whose value in a history row reaches 27; the row's last
  // values are theirs, and the ones before them are blank.
  static std::vector<int> found(const std::string& row, const std::vector<int>& compared) {
    constexpr std::size_t Values = 25;
    std::vector<int> blocks;
    for (std::size_t k = 1; k <= Values; ++k) {
      const std::string value = row.substr(3 * k, 2);
      if (k <= Values - compared.size()) {
        EXPECT_EQ(value, "  ") << "a value for no compared block at " << k << ": " << row;
      } else if (std::stoi(value) >= 27) {
        blocks.push_back(compared[k - 1 - (Values - compared.size())]);
      }
    }
    return blocks;
  }

  static constexpr int LastBlock = 8;
};

TEST_P(HeldBlockTest, ABlockThatEndsWhileTheLoopIsBusyIsComparedNextAndOnlyTheNewestWaits) {
  record_patterns_one_and_three();
  start_comparison_from_record_three();
  for (const auto& [pattern, block] : GetParam().placed) {
    place_pattern_ending_in_block(pattern, block);
  }
  pause(0.5);
  for (int i = 0; i < 27; ++i) {
    press(PgDnKey);  // threshold 0
  }
  press(CKey);                                // check files on
  check_at(comparison_started_at + 2.5, [] {  // the run's handler is in place by now
    const std::uint8_t vector = state::app().card.irq_vector;
    slow_blocks.comparison_handler = pc::Machine::current().vectors()[vector];
    slow_blocks.slow = GetParam().slow;
    pc::Machine::current().vectors()[vector] = SlowBlocks::handler;
  });
  pause(LastBlock * BlockSeconds + 0.5 - (last_key_at - comparison_started_at));
  int block_counter = -1;
  std::string detections;
  std::string box1;
  std::string box3;
  then([&] {
    block_counter = state::app().flags.block_counter;
    detections = cells(13, 39, 3);
    box1 = cells(14, 0, 80);
    box3 = cells(22, 0, 80);
  });
  press(EscMake);
  run_to_exit();

  const HeldBlockCase& expected = GetParam();
  EXPECT_EQ(slow_blocks.held, expected.held);
  EXPECT_EQ(block_counter, LastBlock) << "every block is counted, compared or not";
  EXPECT_EQ(detections, "  " + std::to_string(expected.compared.size()));
  EXPECT_EQ(found(box1, expected.compared), expected.box1_found);
  EXPECT_EQ(found(box3, expected.compared), expected.box3_found);
  std::vector<int> in_files;  // in the order written: the name, then -2, -3, ...
  for (std::size_t k = 1;; ++k) {
    const std::string name = k == 1 ? "12221000.wav" : "12221000-" + std::to_string(k) + ".wav";
    const std::filesystem::path path = directory / "check1" / name;
    if (!std::filesystem::exists(path)) {
      break;
    }
    const std::vector<std::uint8_t> bytes = read_file(path);
    in_files.push_back(block_of({bytes.begin() + 44, bytes.end()}));
  }
  EXPECT_EQ(in_files, expected.compared);
}

// Block 5 ends while block 4 is compared, waits, and is compared next against block 4. When
// block 6 also ends before the loop is back, it replaces block 5, which is never compared, and
// block 7 is compared against block 6.
INSTANTIATE_TEST_SUITE_P(SlowProcessor, HeldBlockTest,
                         ::testing::Values(HeldBlockCase{"OneBlockHeld",
                                                         {4},
                                                         {5},
                                                         {{1, 4}, {3, 5}, {3, 7}},
                                                         {1, 2, 3, 4, 5, 6, 7, 8},
                                                         {4},
                                                         {5, 7}},
                                           HeldBlockCase{"TwoBlocksWhileBusyTheOlderIsDropped",
                                                         {4, 5},
                                                         {5, 6},
                                                         {{1, 4}, {3, 7}},
                                                         {1, 2, 3, 4, 6, 7, 8},
                                                         {4},
                                                         {7}}),
                         [](const ::testing::TestParamInfo<HeldBlockCase>& param) {
                           return param.param.name;
                         });

}  // namespace
