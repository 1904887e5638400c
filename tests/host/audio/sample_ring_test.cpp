#include "host/audio/sample_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

using host::SampleRing;

std::vector<std::uint8_t> counting(std::size_t count, std::uint8_t first) {
  std::vector<std::uint8_t> samples(count);
  std::iota(samples.begin(), samples.end(), first);
  return samples;
}

TEST(SampleRing, TakesWhatFitsAndGivesWhatIsThere) {
  SampleRing ring(5);
  EXPECT_EQ(ring.capacity(), 8u);  // rounded up to a power of two

  std::vector<std::uint8_t> out(10, 0xEE);
  EXPECT_EQ(ring.pop(out), 0u);  // empty
  EXPECT_EQ(out[0], 0xEE);

  EXPECT_EQ(ring.push(counting(10, 0)), 8u);  // the two that do not fit are refused
  EXPECT_EQ(ring.size(), 8u);
  EXPECT_EQ(ring.push(counting(1, 50)), 0u);  // full

  EXPECT_EQ(ring.pop(std::span(out).first(3)), 3u);
  EXPECT_EQ(std::vector(out.begin(), out.begin() + 3), counting(3, 0));
  EXPECT_EQ(ring.push(counting(4, 8)), 3u);  // room for three again
  EXPECT_EQ(ring.pop(out), 8u);
  EXPECT_EQ(std::vector(out.begin(), out.begin() + 8), counting(8, 3));
  EXPECT_EQ(ring.size(), 0u);
}

TEST(SampleRing, KeepsOrderAcrossTheWrap) {
  SampleRing ring(8);
  std::uint8_t next_in = 0;
  std::uint8_t next_out = 0;
  // Chunks of 5 in and 3 or 7 out walk the indices round the ring many times, splitting pushes
  // and pops at every offset.
  for (int round = 0; round < 40; ++round) {
    const std::vector<std::uint8_t> chunk = counting(5, next_in);
    next_in = static_cast<std::uint8_t>(next_in + ring.push(chunk));
    std::vector<std::uint8_t> out(round % 2 == 0 ? 3 : 7);
    const std::size_t got = ring.pop(out);
    for (std::size_t i = 0; i < got; ++i) {
      ASSERT_EQ(out[i], next_out) << "round " << round;
      ++next_out;
    }
  }
  EXPECT_GT(next_out, 150);
}

// Run under ThreadSanitizer, this is the check that the two sides share nothing but the
// published indices.
TEST(SampleRing, TwoThreadsPassEverySampleInOrder) {
  constexpr std::size_t Total = 1 << 21;
  SampleRing ring(1024);
  std::thread producer([&ring] {
    std::minstd_rand random(1);
    std::size_t sent = 0;
    std::vector<std::uint8_t> chunk;
    while (sent < Total) {
      chunk.resize(std::min<std::size_t>(1 + random() % 700, Total - sent));
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<std::uint8_t>((sent + i) % 251);
      }
      std::span<const std::uint8_t> left(chunk);
      while (!left.empty()) {
        left = left.subspan(ring.push(left));
        std::this_thread::yield();
      }
      sent += chunk.size();
    }
  });
  std::minstd_rand random(2);
  std::size_t received = 0;
  bool in_order = true;
  std::vector<std::uint8_t> out(700);
  while (received < Total) {
    const std::size_t got = ring.pop(std::span(out).first(1 + random() % out.size()));
    for (std::size_t i = 0; i < got; ++i) {
      in_order = in_order && out[i] == (received + i) % 251;
    }
    received += got;
    if (got == 0) {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(ring.size(), 0u);
}

}  // namespace
