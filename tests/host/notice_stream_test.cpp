/*
 * Checks that text streamed in pieces reaches the callback line by line, without the newline.
 */
#include "host/notice_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NoticeStream, HandsOnEachLineWholeAsSoonAsItEnds) {
  std::vector<std::string> lines;
  // The callback writes into the vector, which is declared first and so outlives the stream.
  host::NoticeStream notices([&](const std::string& line) { lines.push_back(line); });
  notices << "quorvel: CD: capture device " << 'x' << " has delivered nothing";
  EXPECT_TRUE(lines.empty());  // not yet a line
  notices << "\n"
          << "quorvel: output: gone\nhalf";
  // The unfinished "half" is not handed on.
  EXPECT_EQ(lines, (std::vector<std::string>{"quorvel: CD: capture device x has delivered nothing",
                                             "quorvel: output: gone"}));
}

}  // namespace
