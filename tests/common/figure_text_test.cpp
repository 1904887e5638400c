/*
 * Compares figures, durations and hourly rates with the exact text expected for them, row by row
 * from tables. The rate functions are checked on the same rows, once without the unit and once
 * with it.
 */
#include "common/figure_text.h"

#include <gtest/gtest.h>

#include <utility>

namespace common {
namespace {

TEST(FigureText, FiguresKeepTwoSignificantDigitsAndNeverAnExponent) {
  // Trailing zeros go: 0.0996 rounds to 0.10 and reads 0.1. Digits before the point are not
  // rounded away, so 1196.4 is 1196 and not 1200.
  const std::pair<double, const char*> cases[] = {
      {0.65, "0.65"}, {0.649, "0.65"},  {0.0041, "0.0041"}, {1.07, "1.1"},          {1.5, "1.5"},
      {2.0, "2"},     {0.01, "0.01"},   {0.0996, "0.1"},    {9.96, "10"},           {37.5, "38"},
      {99.7, "100"},  {1196.4, "1196"}, {1200, "1200"},     {3.1e-7, "0.00000031"}, {0, "0"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(two_digits(value), text) << value;
  }
}

// The unit is singular for 1.0 but plural for 0 and for 1.07, which reads 1.1.
TEST(FigureText, HoursAreCountedInTwoDigits) {
  const std::pair<double, const char*> cases[] = {
      {0.65, "0.65 hours"}, {1.0, "1 hour"},        {1.07, "1.1 hours"},
      {12.3, "12 hours"},   {0.004, "0.004 hours"}, {0, "0 hours"},
  };
  for (const auto& [hours, text] : cases) {
    EXPECT_EQ(hours_text(hours), text) << hours;
  }
}

// A rate under one in 10,000 hours is no figure a background can bear out.
TEST(FigureText, RatesUnderOneIn10000HoursAreSaidToBeBelowIt) {
  struct Case {
    double per_hour;
    const char* figure;
    const char* with_unit;
  };
  // The limit itself, 1e-4, is still shown as a figure and 9.9e-5 is not. Zero is below the limit
  // too but stays a plain 0. The phrase names its own unit, so both functions give it alike.
  const Case cases[] = {
      {1200, "1200", "1200 per hour"},
      {1.5, "1.5", "1.5 per hour"},
      {0.0072, "0.0072", "0.0072 per hour"},
      {0.00063, "0.00063", "0.00063 per hour"},
      {1e-4, "0.0001", "0.0001 per hour"},
      {9.9e-5, "below 1 in 10,000 h", "below 1 in 10,000 h"},
      {1.44e-11, "below 1 in 10,000 h", "below 1 in 10,000 h"},
      {0, "0", "0 per hour"},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(rate_text(test_case.per_hour), test_case.figure) << test_case.per_hour;
    EXPECT_EQ(per_hour_text(test_case.per_hour), test_case.with_unit) << test_case.per_hour;
  }
}

}  // namespace
}  // namespace common
