#pragma once

#include <array>
#include <cstdint>

// Where the comparison screen shows what: the screen drawing, the keyboard handler, the loop
// and the results display all write into these cells.
namespace live {

// Every shown value (settings, times, performance, detection counts) starts in this column.
inline constexpr std::uint8_t ValueColumn = 39;

inline constexpr std::uint8_t SourceRow = 2;
inline constexpr std::uint8_t SamplingRateRow = 3;
inline constexpr std::uint8_t MmxRow = 4;
inline constexpr std::uint8_t VolumeRow = 5;
inline constexpr std::uint8_t CheckFilesRow = 6;
inline constexpr std::uint8_t ThresholdRow = 7;
inline constexpr std::uint8_t StartTimeRow = 9;
inline constexpr std::uint8_t CurrentTimeRow = 10;
inline constexpr std::uint8_t PerformanceRow = 11;

// The three pattern boxes: remark and detection count on the top border, the coincidence
// history on the line below it.
inline constexpr std::array<std::uint8_t, 3> BoxTopRows{13, 17, 21};
inline constexpr std::uint8_t RemarkColumn = 3;
// The history scrolls left by one three-column entry; the newest value enters at the right.
inline constexpr std::uint8_t HistoryFirstMovedColumn = 5;
inline constexpr std::uint8_t HistoryLastMovedColumn = 76;
inline constexpr std::uint8_t HistoryShift = 3;
inline constexpr std::uint8_t NewestValueColumn = 75;

constexpr std::uint8_t history_row(std::uint8_t box_top_row) {
  return static_cast<std::uint8_t>(box_top_row + 1);
}

}  // namespace live
