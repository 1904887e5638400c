/*
 * Turns figures into short text for a person to read. two_digits does the rounding, and the other
 * functions add a unit to its result or put fixed words in place of rates above zero but too small
 * to show.
 */
#include "common/figure_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace common {

namespace {

constexpr double WholeFrom = 100;
constexpr const char* BelowLeastShown = "below 1 in 10,000 h";

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

std::string two_digits(double value) {
  const double size = std::abs(value);
  // The negated comparison also catches NaN, which must not reach log10 below.
  if (!(size > 0) || !std::isfinite(value)) {
    return "0";
  }
  if (size >= WholeFrom) {
    return fixed(value, 0);
  }
  const int exponent = static_cast<int>(std::floor(std::log10(size)));
  // 0.0041 has exponent -3 and so 4 decimals; 38 has exponent 1 and so none.
  int decimals = std::max(0, 1 - exponent);
  const double rounded = std::round(value * std::pow(10, decimals)) / std::pow(10, decimals);
  // Rounded up to the next power of ten (0.0996 to 0.1): one digit fewer after the point.
  if (decimals > 0 && std::abs(rounded) >= std::pow(10, exponent + 1)) {
    --decimals;
  }
  std::string text = fixed(rounded, decimals);
  // Zeros are stripped only when there is a point, or "40" would become "4".
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
      text.pop_back();
    }
  }
  return text;
}

std::string hours_text(double hours) {
  const std::string figure = two_digits(hours);
  // Compared as text, so that 1.04, shown as "1", also takes the singular.
  return figure + (figure == "1" ? " hour" : " hours");
}

std::string rate_text(double per_hour) {
  return per_hour > 0 && per_hour < LeastShownPerHour ? BelowLeastShown : two_digits(per_hour);
}

std::string per_hour_text(double per_hour) {
  return per_hour > 0 && per_hour < LeastShownPerHour ? BelowLeastShown
                                                      : two_digits(per_hour) + " per hour";
}

}  // namespace common
