#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "kernels/kernel_types.h"

namespace scan {

// The figure with a comma between groups of three digits: 18,432.
std::string grouped(std::size_t value);

// The start of block n (from 1) in the recording, in seconds with three decimals: "3.000".
std::string block_start_text(std::size_t block_number);

// The readable form: a heading, then per block its number, its start and each pattern's
// coincidence, a * after a detection.
void write_table_heading(std::ostream& out, std::size_t pattern_count);
void write_table_line(std::ostream& out, std::size_t block_number,
                      const kernels::SlotStats& slot_stats, std::size_t pattern_count,
                      unsigned threshold);

// block,start_s,c1,sum1,min1,max1[,c2,...]
void write_csv_heading(std::ostream& out, std::size_t pattern_count);
void write_csv_line(std::ostream& out, std::size_t block_number,
                    const kernels::SlotStats& slot_stats, std::size_t pattern_count);

struct ScanSummary {
  std::size_t blocks = 0;
  std::size_t samples_left = 0;  // after the last whole block
  std::size_t padded = 0;        // recordings whose last partial block was padded and compared
  std::size_t recordings = 0;    // read to their end
  std::size_t passed_over = 0;   // files in directories that are not sound
  std::size_t skipped = 0;       // whose results were there already
  bool several = false;          // more than one recording could be named
  std::vector<std::string> pattern_paths;
  std::array<std::size_t, kernels::PatternSlots> detections{};
  unsigned threshold = 0;
  double elapsed_s = 0;
  unsigned jobs = 1;
  std::string kernel_name;
};

void write_summary(std::ostream& out, const ScanSummary& summary);

}  // namespace scan
