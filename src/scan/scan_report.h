#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/detection_options.h"
#include "kernels/kernel_types.h"

namespace scan {

// The figure with a comma between groups of three digits: 18,432.
std::string grouped(std::size_t value);

// The start of block n (from 1) in the recording, in seconds with three decimals: "3.000".
std::string block_start_text(std::size_t block_number);
// A sample's time in the recording, in seconds with three decimals, to the millisecond below.
std::string sample_time_text(std::int64_t sample);

// With more patterns than a column each keeps readable, the table and the CSV take their long
// form: a line per block and pattern, the pattern named.
inline constexpr std::size_t MostPatternColumns = 3;
inline bool long_form(std::size_t pattern_count) {
  return pattern_count > MostPatternColumns;
}

// The readable form: a heading, then per block its number, its start and each pattern's
// coincidence, a * where it reaches the pattern's threshold. With `speeds` (the patterns compared
// at several speeds, the block's `matched` set), each pattern's column is followed by the speed
// of its best variant. The long form: a line per detection only, its block, start, pattern name,
// coincidence and speed.
void write_table_heading(std::ostream& out, std::size_t pattern_count, bool speeds = false);
void write_table_line(std::ostream& out, const block_stream::ComparedBlock& block,
                      std::span<const std::string> pattern_names,
                      std::span<const unsigned> thresholds);

// block,start_s,c1,sum1,min1,max1[,c2,...]; with speeds, speed1 after max1, and so on. The long
// form: block,start_s,pattern,c,sum,min,max[,speed], a line per pattern, `pattern` its name.
// `prefix` comes before every line (the file column).
void write_csv_heading(std::ostream& out, std::size_t pattern_count, bool speeds = false);
void write_csv_line(std::ostream& out, const block_stream::ComparedBlock& block,
                    std::span<const std::string> pattern_names, std::string_view prefix = {});

// A CSV field as it is: quoted, with its quotes doubled, where it holds a comma, a quote or a
// line break.
std::string csv_field(const std::string& text);

// A speed in percent as the table, the CSV and the events give it: "+1.020", "-0.400", "0.000".
std::string speed_percent_text(double speed_percent);

struct ScanSummary {
  std::size_t blocks = 0;
  std::size_t samples_left = 0;  // after the last whole block
  std::size_t padded = 0;        // recordings whose last partial block was padded and compared
  std::size_t recordings = 0;    // read to their end
  std::size_t passed_over = 0;   // files in directories that are not sound
  std::size_t skipped = 0;       // whose results were there already
  bool several = false;          // more than one recording could be named
  std::vector<std::string> pattern_paths;
  std::vector<std::string> pattern_names;  // with the long form, what the lines give
  std::vector<std::size_t> detections;     // per pattern
  std::vector<unsigned> thresholds{};
  block_stream::GainSetting gain;
  std::vector<double> gains_chosen_db;  // with automatic gain, of each recording decoded
  double speed_tolerance_percent = 0;   // 0: the patterns compared as they are only
  std::size_t speed_variants = 0;       // speeds compared per pattern
  double elapsed_s = 0;
  unsigned jobs = 1;
  std::string kernel_name;
};

void write_summary(std::ostream& out, const ScanSummary& summary);

}  // namespace scan
