#include "scan/scan_progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace scan {
namespace {

// Through the bytes of the recordings: the one done whole, and the share of the current one
// that its blocks so far are of its length.
TEST(ScanProgress, TellsTheShareOfBytesTheSoundAndTheTimeLeft) {
  std::ostringstream out;
  ScanProgress progress(out, {1'000, 3'000});
  progress.source_started({.source = 0, .duration_s = 6.0});
  progress.block_compared({.source = 0, .number = 1});
  progress.block_compared({.source = 0, .number = 2});
  progress.source_ended({.source = 0});
  progress.source_started({.source = 1, .duration_s = 12.0});
  progress.block_compared({.source = 1, .number = 1});
  progress.block_compared({.source = 1, .number = 2});
  // 1,000 + 3,000 × 6/12 bytes of 4,000: 62 %, 12 s of sound.
  const std::string line = progress.line(ScanProgress::Clock::now() + std::chrono::seconds(3));
  EXPECT_TRUE(line.starts_with("quorvel-scan  62% [###############         ] 0:12 of sound, "))
      << line;
  EXPECT_NE(line.find("x real time, ETA 0:0"), std::string::npos) << line;
  // Drawn only after a first interval, and cleared at the end only when it was drawn.
  progress.finish();
  EXPECT_EQ(out.str(), "");
}

TEST(ScanProgress, WithoutSizesTellsOnlyTheSound) {
  std::ostringstream out;
  ScanProgress progress(out, {0});
  progress.source_started({.source = 0, .duration_s = -1});
  progress.block_compared({.source = 0, .number = 1});
  const std::string line = progress.line(ScanProgress::Clock::now() + std::chrono::seconds(1));
  EXPECT_TRUE(line.starts_with("quorvel-scan 0:03 of sound, ")) << line;
  EXPECT_EQ(line.find("ETA"), std::string::npos) << line;
}

}  // namespace
}  // namespace scan
