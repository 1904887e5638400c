/*
 * Turns compared blocks and a finished scan's figures into text: an aligned table, a CSV and a
 * closing summary. The number of patterns decides the layout through long_form, which headings and
 * lines both ask, so a heading and its lines must be given the same count, and the heading's
 * speeds flag must agree with whether the blocks carry matched speeds. Per-pattern arrays are read
 * with one shared index, so their orders must correspond. Table rows are built in a string first,
 * so that trailing blanks can be cut, while CSV and summary text go straight to the caller's
 * stream.
 */
#include "scan/scan_report.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "kernels/coincidence.h"

namespace scan {

namespace {

constexpr std::size_t MillisecondsPerSecond = 1000;
constexpr int ColumnWidth = 10;
constexpr int SpeedWidth = 8;
constexpr int PatternNameWidth = 16;

// A row of the table, its columns kept in place by spaces, but none at its end: the room left
// for a detection's * after the last column is not written.
void end_table_line(std::ostream& out, std::string line) {
  // For a line of nothing but spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // whole text is erased and a bare line break remains.
  line.erase(line.find_last_not_of(' ') + 1);
  out << line << '\n';
}

}  // namespace

std::string grouped(std::size_t value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t digit = 0; digit < digits.size(); ++digit) {
    // The difference counts the digits still to write, so a comma falls where a multiple of three
    // is left: 18432 gets one at index 2, with 3 to go. The digit > 0 test keeps 123 from becoming
    // ,123.
    if (digit > 0 && (digits.size() - digit) % 3 == 0) {
      text.push_back(',');
    }
    text.push_back(digits[digit]);
  }
  return text;
}

// Block 1 starts at sample 0; a block_number of 0 would wrap around in the unsigned subtraction.
std::string block_start_text(std::size_t block_number) {
  return sample_time_text(static_cast<std::int64_t>((block_number - 1) * kernels::BlockSamples));
}

// Works in whole milliseconds with integer division, which drops the remainder. The sample must
// not be negative, as the cast to unsigned would turn it into a huge time.
std::string sample_time_text(std::int64_t sample) {
  const auto start_ms =
      static_cast<std::uint64_t>(sample) * MillisecondsPerSecond / kernels::SampleRateHz;
  std::ostringstream text;
  // The fraction is filled with zeros to three digits: 3005 ms splits into 3 and 5 and is written
  // 3.005, not 3.5.
  text << start_ms / MillisecondsPerSecond << '.' << std::setw(3) << std::setfill('0')
       << start_ms % MillisecondsPerSecond;
  return text.str();
}

void write_table_heading(std::ostream& out, std::size_t pattern_count, bool speeds) {
  std::ostringstream line;
  line << std::setw(6) << "block" << std::setw(ColumnWidth + 1) << "start_s";
  if (long_form(pattern_count)) {
    // setw holds for one item but left and right stay in force, hence the switch back after the
    // name. The nine characters of the speed heading cover the * column and the SpeedWidth of 8 in
    // the rows.
    line << "  " << std::left << std::setw(PatternNameWidth) << "pattern" << std::right
         << std::setw(ColumnWidth + 1) << "coincidence" << (speeds ? "  speed_%" : "");
    end_table_line(out, line.str());
    return;
  }
  for (std::size_t slot = 0; slot < pattern_count; ++slot) {
    // The blank at the end stands over the * or space that write_table_line puts after a
    // coincidence, so headings and figures stay aligned.
    line << std::setw(ColumnWidth + 1) << ("pattern " + std::to_string(slot + 1)) << ' ';
    if (speeds) {
      line << std::setw(SpeedWidth) << "speed_%";
    }
  }
  end_table_line(out, line.str());
}

void write_table_line(std::ostream& out, const block_stream::ComparedBlock& block,
                      std::span<const std::string> pattern_names,
                      std::span<const unsigned> thresholds) {
  // A null pointer here leaves the speed columns out of both layouts.
  const block_stream::MatchedVariants* speeds = block.matched;
  const std::size_t pattern_count = pattern_names.size();
  if (long_form(pattern_count)) {
    for (std::size_t pattern = 0; pattern < pattern_count; ++pattern) {
      const std::uint16_t coincidence = kernels::compute_coincidence(block.stats[pattern]);
      // Reaching the threshold exactly counts as a detection. A block where no pattern does so
      // leaves no line in the long form, whereas the column form still writes its row.
      if (coincidence < thresholds[pattern]) {
        continue;
      }
      // A name longer than PatternNameWidth is not cut; it pushes the rest of its own row to the
      // right.
      std::ostringstream line;
      line << std::setw(6) << block.number << std::setw(ColumnWidth + 1)
           << sample_time_text(block.first_sample) << "  " << std::left
           << std::setw(PatternNameWidth) << pattern_names[pattern] << std::right
           << std::setw(ColumnWidth + 1) << coincidence << '*';
      if (speeds != nullptr) {
        line << std::setw(SpeedWidth) << speed_percent_text(speeds->speed_percent[pattern]);
      }
      end_table_line(out, line.str());
    }
    return;
  }
  std::ostringstream line;
  line << std::setw(6) << block.number << std::setw(ColumnWidth + 1)
       << sample_time_text(block.first_sample);
  for (std::size_t slot = 0; slot < pattern_count; ++slot) {
    const std::uint16_t coincidence = kernels::compute_coincidence(block.stats[slot]);
    // The mark takes one character either way, so the next column keeps its place.
    line << std::setw(ColumnWidth + 1) << coincidence
         << (coincidence >= thresholds[slot] ? '*' : ' ');
    if (speeds != nullptr) {
      line << std::setw(SpeedWidth) << speed_percent_text(speeds->speed_percent[slot]);
    }
  }
  end_table_line(out, line.str());
}

// Takes no prefix, unlike write_csv_line: a caller that puts a column in front must write that
// column's heading before calling.
void write_csv_heading(std::ostream& out, std::size_t pattern_count, bool speeds) {
  out << "block,start_s";
  if (long_form(pattern_count)) {
    out << ",pattern,c,sum,min,max" << (speeds ? ",speed" : "") << '\n';
    return;
  }
  for (std::size_t slot = 1; slot <= pattern_count; ++slot) {
    out << ",c" << slot << ",sum" << slot << ",min" << slot << ",max" << slot;
    if (speeds) {
      out << ",speed" << slot;
    }
  }
  out << '\n';
}

// No threshold is applied, so the long form has a line for every pattern of the block, detected or
// not. The prefix is written untouched and must bring its own comma and quoting.
void write_csv_line(std::ostream& out, const block_stream::ComparedBlock& block,
                    std::span<const std::string> pattern_names, std::string_view prefix) {
  const block_stream::MatchedVariants* speeds = block.matched;
  const std::size_t pattern_count = pattern_names.size();
  if (long_form(pattern_count)) {
    for (std::size_t pattern = 0; pattern < pattern_count; ++pattern) {
      const kernels::ComparisonStats& stats = block.stats[pattern];
      out << prefix << block.number << ',' << sample_time_text(block.first_sample) << ','
          << csv_field(pattern_names[pattern]) << ',' << kernels::compute_coincidence(stats) << ','
          << stats.sum << ',' << stats.min << ',' << stats.max;
      if (speeds != nullptr) {
        out << ',' << speed_percent_text(speeds->speed_percent[pattern]);
      }
      out << '\n';
    }
    return;
  }
  out << prefix << block.number << ',' << sample_time_text(block.first_sample);
  for (std::size_t slot = 0; slot < pattern_count; ++slot) {
    const kernels::ComparisonStats& stats = block.stats[slot];
    out << ',' << kernels::compute_coincidence(stats) << ',' << stats.sum << ',' << stats.min << ','
        << stats.max;
    if (speeds != nullptr) {
      out << ',' << speed_percent_text(speeds->speed_percent[slot]);
    }
  }
  out << '\n';
}

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside the field becomes two, so that a reader does not take it for the closing one:
    // a"b is written "a""b".
    quoted += c == '"' ? "\"\"" : std::string(1, c);
  }
  return quoted + '"';
}

std::string speed_percent_text(double speed_percent) {
  char text[32];
  // Rounded to the text's last digit, a tiny speed shows as 0 without a sign.
  const double shown = std::round(speed_percent * 1000) / 1000;
  // Negative zero compares equal to 0, so -0.0004, which rounds to it, is printed from the literal
  // 0.0 as 0.000 and not as -0.000.
  std::snprintf(text, sizeof text, shown == 0 ? "%.3f" : "%+.3f", shown == 0 ? 0.0 : shown);
  return text;
}

void write_summary(std::ostream& out, const ScanSummary& summary) {
  const double sound_s =
      static_cast<double>(summary.blocks * kernels::BlockSamples) / kernels::SampleRateHz;
  // fixed and the precision stay set on the caller's stream after this statement; the elapsed line
  // at the end relies on fixed still being in force.
  out << grouped(summary.blocks) << (summary.blocks == 1 ? " block" : " blocks") << " ("
      << std::fixed << std::setprecision(3) << sound_s << " s of sound) compared; "
      << grouped(summary.samples_left) << " samples after the last whole block not compared";
  if (summary.padded > 0) {
    out << "; " << grouped(summary.padded) << " last partial "
        << (summary.padded == 1 ? "block" : "blocks") << " padded with silence and compared";
  }
  out << '\n';
  if (summary.several) {
    out << grouped(summary.recordings) << (summary.recordings == 1 ? " recording" : " recordings")
        << " searched";
    if (summary.passed_over > 0) {
      out << "; " << grouped(summary.passed_over) << " files that are not sound passed over";
    }
    if (summary.skipped > 0) {
      out << "; " << grouped(summary.skipped) << " skipped, their results already written";
    }
    out << '\n';
  }
  for (std::size_t slot = 0; slot < summary.pattern_paths.size(); ++slot) {
    const std::size_t detections = summary.detections[slot];
    // Three patterns are called 1 to 3, as in the column headings; from four on the names are
    // used, so pattern_names must then be as long as pattern_paths. Detections and thresholds must
    // match that length in either case.
    const bool named = long_form(summary.pattern_paths.size());
    out << "pattern " << (named ? summary.pattern_names[slot] : std::to_string(slot + 1)) << " ("
        << summary.pattern_paths[slot] << "): " << grouped(detections)
        << (detections == 1 ? " detection" : " detections") << " at threshold "
        << summary.thresholds[slot] << '\n';
  }
  if (summary.gain.mode == block_stream::GainSetting::Mode::Fixed) {
    out << "gain " << block_stream::gain_db_text(summary.gain.db) << '\n';
  } else if (summary.gain.mode == block_stream::GainSetting::Mode::Automatic &&
             !summary.gains_chosen_db.empty()) {
    // The list is not empty here, so both iterators can be dereferenced. With automatic gain but
    // no gain recorded, no gain line is written.
    const auto [lowest, highest] =
        std::minmax_element(summary.gains_chosen_db.begin(), summary.gains_chosen_db.end());
    if (summary.gains_chosen_db.size() == 1) {
      out << "gain " << block_stream::gain_db_text(*lowest) << " (auto)\n";
    } else {
      out << "gain " << block_stream::gain_db_text(*lowest) << " to "
          << block_stream::gain_db_text(*highest) << " (auto, chosen for each of "
          << grouped(summary.gains_chosen_db.size()) << " recordings)\n";
    }
  }
  // The step is the full width of the range over the gaps between variants, so speed_variants must
  // be above 1. A tolerance of 2 with 5 variants gives 4 / 4, the text +1.000, and substr(1) drops
  // the plus sign.
  if (summary.speed_tolerance_percent > 0) {
    out << "speeds " << speed_percent_text(-summary.speed_tolerance_percent) << " % to "
        << speed_percent_text(summary.speed_tolerance_percent) << " %: each pattern compared at "
        << grouped(summary.speed_variants) << " speeds, "
        << speed_percent_text(2 * summary.speed_tolerance_percent /
                              static_cast<double>(summary.speed_variants - 1))
               .substr(1)
        << " % apart\n";
  }
  out << std::setprecision(3) << "elapsed " << summary.elapsed_s << " s";
  // Without a measurable time the rates are left out, as they would divide by zero. For 1200
  // blocks in 4 s the first reads 300.0 blocks per second.
  if (summary.elapsed_s > 0) {
    const double blocks_per_s = static_cast<double>(summary.blocks) / summary.elapsed_s;
    out << ", " << std::setprecision(1) << blocks_per_s << " blocks per second, "
        << std::setprecision(0) << sound_s / summary.elapsed_s << " times real time";
  }
  out << " (" << summary.kernel_name << " kernel, " << summary.jobs
      << (summary.jobs == 1 ? " thread" : " threads") << ")\n";
}

}  // namespace scan
