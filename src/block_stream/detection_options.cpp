/*
 * Turns option text into values and back. The parsers are strict: the whole text must be used up,
 * and anything malformed or out of range gives an empty optional, not a clamped value. Gain and
 * speed tolerance share one decimal parser and add their own range, while thresholds are whole
 * numbers read item by item.
 */
#include "block_stream/detection_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace block_stream {

namespace {

// The whole text as a finite decimal number, a leading "+" allowed.
std::optional<double> parse_decimal(std::string_view text) {
  // from_chars takes a minus sign but no plus, so the plus is removed first; without the inner
  // check "+-3" would pass as -3.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) {
      return std::nullopt;
    }
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // from_chars stops at the first character it cannot use, so "3.5x" converts and is caught only
  // by the end check. It also reads "inf" and "nan", which isfinite turns away.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::vector<unsigned>> parse_threshold_list(std::string_view text) {
  std::vector<unsigned> thresholds;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    // "27,30" gives 27, then 30; "27,,30" or "27," leaves an empty item and fails. Reading into an
    // unsigned refuses a minus sign.
    if (item.empty() || error != std::errc{} || end != item.data() + item.size() ||
        value > HighestThreshold) {
      return std::nullopt;
    }
    thresholds.push_back(value);
    if (comma == std::string_view::npos) {
      return thresholds;
    }
    text.remove_prefix(comma + 1);
  }
}

std::optional<GainSetting> parse_gain(std::string_view text) {
  if (text == "auto") {
    return GainSetting{GainSetting::Mode::Automatic, 0};
  }
  const std::optional<double> db = parse_decimal(text);
  if (!db || std::fabs(*db) > HighestGainDb) {
    return std::nullopt;
  }
  return GainSetting{GainSetting::Mode::Fixed, *db};
}

std::string gain_db_text(double gain_db) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f dB", gain_db);
  return text;
}

std::optional<double> parse_speed_tolerance(std::string_view text) {
  const std::optional<double> percent = parse_decimal(text);
  if (!percent || *percent <= 0 || *percent > HighestSpeedTolerancePercent) {
    return std::nullopt;
  }
  return percent;
}

std::optional<SpeedSearch> speed_search_named(std::string_view name) {
  if (name == "exhaustive") {
    return SpeedSearch::Exhaustive;
  }
  if (name == "fast") {
    return SpeedSearch::CoarseToFine;
  }
  return std::nullopt;
}

std::string_view speed_search_name(SpeedSearch search) {
  return search == SpeedSearch::Exhaustive ? "exhaustive" : "fast";
}

}  // namespace block_stream
