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
  progress.recording_started(0, 6.0);
  progress.block_compared(0, 1);
  progress.block_compared(0, 2);
  progress.recording_ended(0);
  progress.recording_started(1, 12.0);
  progress.block_compared(1, 1);
  progress.block_compared(1, 2);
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
  progress.recording_started(0, -1);
  progress.block_compared(0, 1);
  const std::string line = progress.line(ScanProgress::Clock::now() + std::chrono::seconds(1));
  EXPECT_TRUE(line.starts_with("quorvel-scan 0:03 of sound, ")) << line;
  EXPECT_EQ(line.find("ETA"), std::string::npos) << line;
}

}  // namespace
}  // namespace scan
