#pragma once

#include <string>

// How the tools write the figures of a calibration for a person to read: as many digits as the
// figure can bear, and never as an exponent.
namespace common {

// Below this rate of false detections the figure comes from a fit's far tail, not from anything
// a background of hours could show: one in 10,000 hours is more than a year of sound.
inline constexpr double LeastShownPerHour = 1e-4;

// `value` to two significant digits without trailing zeros ("0.65", "0.0041", "1.5", "38"),
// whole from 100 up ("1196"); 0 as "0".
std::string two_digits(double value);

// "0.65 hours", "1 hour", "12 hours".
std::string hours_text(double hours);

// A rate of false detections per hour as a figure: two_digits ("1200", "1.5", "0.0072", "0"),
// or under LeastShownPerHour "below 1 in 10,000 h".
std::string rate_text(double per_hour);

// The rate with its unit: "1.5 per hour", "0 per hour", "below 1 in 10,000 h".
std::string per_hour_text(double per_hour);

}  // namespace common
