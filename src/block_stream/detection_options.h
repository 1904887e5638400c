#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace block_stream {

// The operator's threshold at the start of every comparison run, and the highest there is.
inline constexpr unsigned DefaultThreshold = 27;
inline constexpr unsigned HighestThreshold = 99;

// The values of --threshold: one for every pattern, or one per pattern; each 0 to 99.
std::optional<std::vector<unsigned>> parse_threshold_list(std::string_view text);

// A gain beyond this brings nothing but noise up or clips everything.
inline constexpr double HighestGainDb = 60;

// The gain the recordings are decoded at, as an operator sets the input volume before the
// card's rounding. Off: unit gain, the recording's bytes as they are.
struct GainSetting {
  enum class Mode { Off, Fixed, Automatic };
  Mode mode = Mode::Off;
  double db = 0;  // with Fixed
  bool operator==(const GainSetting&) const = default;
};

// "auto" or a number of dB from -60 to +60 ("24", "-3.5", "+6").
std::optional<GainSetting> parse_gain(std::string_view text);

// The gain as the summary and the gain line show it: "+23.94 dB".
std::string gain_db_text(double gain_db);

// The widest speed tolerance: the cost grows with it (a hundred variants per pattern for every
// percent, each one more comparison of every block), and a recording further off than that is
// better made a pattern of its own at its speed.
inline constexpr double HighestSpeedTolerancePercent = 5;

// A percentage above 0 and at most 5.
std::optional<double> parse_speed_tolerance(std::string_view text);

// How the speeds within the tolerance are searched. Exhaustive compares every block with every
// variant; coarse to fine with every few, and with those between only near a speed that came
// within a margin of the threshold (speed_search.h).
enum class SpeedSearch { Exhaustive, CoarseToFine };

// "exhaustive" or "fast" (coarse to fine).
std::optional<SpeedSearch> speed_search_named(std::string_view name);
std::string_view speed_search_name(SpeedSearch search);

}  // namespace block_stream
