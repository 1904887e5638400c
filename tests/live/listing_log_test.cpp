/*
 * Runs the comparison log's calls on a machine with a fixed clock and compares the bytes of
 * listing.lst afterwards. A test sets the pattern mask and remarks, formats the time text, and
 * then logs a start, detections and a finish. The expected text shows that entries begin with a
 * line break instead of ending with one, and that they are added after whatever the file already
 * holds.
 */
#include "live/listing_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "live/time_text.h"
#include "pc/services.h"
#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

class ListingLogTest : public MachineTest {
 protected:
  ListingLogTest() { config.start_time = pc::CivilTime{1999, 3, 7, 9, 5, 0, 0}; }
  std::string log_contents() {
    std::ifstream in(directory / "listing.lst", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Moves the DOS clock on by whole minutes and formats the time as the loop does.
  static void minutes_later(int minutes) {
    // The product is 32 bits wide, so 71 minutes is the most it can hold. The log calls take no
    // time argument, hence the fresh formatting after the wait.
    pc::bios::wait_us(static_cast<std::uint32_t>(minutes) * 60'000'000U);
    live::format_time_text();
  }
  static void set_remark(std::size_t index, const char* text) {
    state::Remark& remark = state::app().menu.remarks[index];
    remark.length = static_cast<std::uint8_t>(std::strlen(text));
    // No closing null is copied; the length marks the end, and a length of 0 leaves the old
    // characters in place.
    std::memcpy(remark.text.data(), text, remark.length);
  }
};

TEST_F(ListingLogTest, ARunAppendsStartDetectionsAndFinishAfterEarlierContent) {
  {
    std::ofstream earlier(directory / "listing.lst", std::ios::binary);
    earlier << "\r\nolder";
  }
  run_program([&] {
    // 5 has bits 0 and 2 set: patterns 1 and 3. Remarks are indexed from 0, but log_detection
    // counts patterns from 1.
    state::app().menu.comparison_mask = 5;
    set_remark(2, "Door bell");
    live::format_time_text();
    live::log_start();
    minutes_later(2);
    live::log_detection(3);
    minutes_later(5);
    live::log_detection(1);
    minutes_later(8);
    live::log_finish();
  });
  EXPECT_EQ(log_contents(),
            "\r\nolder"
            "\r\n"
            "\r\nStart:    9:05    7 Mar 1999   Pattern-1   Door bell"
            "\r\n          9:07    7 Mar 1999   Door bell"
            "\r\n          9:12    7 Mar 1999   Pattern-1"
            "\r\nFinish:   9:20    7 Mar 1999");
}

TEST_F(ListingLogTest, EmptyRemarksAddNothing) {
  run_program([&] {
    state::app().menu.comparison_mask = 2;
    set_remark(1, "");
    live::format_time_text();
    live::log_start();
    live::log_detection(2);
    live::log_finish();
  });
  EXPECT_EQ(log_contents(),
            "\r\n\r\nStart:    9:05    7 Mar 1999"
            "\r\n          9:05    7 Mar 1999"
            "\r\nFinish:   9:05    7 Mar 1999");
}

TEST_F(ListingLogTest, ALogDeletedDuringARunIsMadeAgainByTheNextEntry) {
  run_program([&] {
    state::app().menu.comparison_mask = 1;
    live::format_time_text();
    live::log_start();
    std::filesystem::remove(directory / "listing.lst");
    live::log_detection(1);
    live::log_finish();
  });
  // The start entry went with the deleted file. Its extra blank line is gone too, so the new file
  // opens with a single line break.
  EXPECT_EQ(log_contents(),
            "\r\n          9:05    7 Mar 1999   Pattern-1"
            "\r\nFinish:   9:05    7 Mar 1999");
}

}  // namespace
