#include "host_files/sample_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

namespace host_files {
namespace {

// The samples converted many at once are those converted one by one (lround's halves away from
// zero, clipping, NaN as silence), whatever the count (the last few take the one-by-one path)
// and wherever the values lie: every half step and the floats either side of it, the limits of
// floats, and values at random.
TEST(CardSample, ManyAtOnceAreTheSameAsOneByOne) {
  std::mt19937 generator(5);
  std::uniform_real_distribution<float> values(-2.5F, 2.5F);
  std::vector<float> samples(100'003);
  for (float& value : samples) {
    value = values(generator);
  }
  std::size_t next = 0;
  for (int half = -600; half <= 600; ++half) {
    const float at = static_cast<float>(half) / 256.0F;
    for (const float value : {std::nextafter(at, -10.0F), at, std::nextafter(at, 10.0F)}) {
      samples[next++] = value;
    }
  }
  for (const float value :
       {0.0F, -0.0F, std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
        std::numeric_limits<float>::lowest(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    samples[next++] = value;
  }
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{17}, samples.size()}) {
    std::vector<std::uint8_t> many(count);
    to_card_samples(std::span(samples).first(count), many);
    for (std::size_t at = 0; at < count; ++at) {
      ASSERT_EQ(many[at], to_card_sample(samples[at])) << samples[at] << " at " << at;
    }
  }
  EXPECT_EQ(to_card_sample(1.0F), 255);
  EXPECT_EQ(to_card_sample(-1.0F), 0);
  EXPECT_EQ(to_card_sample(0.5F / 128), 129);  // a half step rounds away from the middle
  EXPECT_EQ(to_card_sample(-0.5F / 128), 127);
}

}  // namespace
}  // namespace host_files
