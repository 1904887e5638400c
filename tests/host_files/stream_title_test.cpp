#include "host_files/stream_title.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamTitle, IcyMetadataGivesItsTitleAsReadableText) {
  struct Case {
    std::string metadata;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"StreamTitle='Artist - Song';StreamUrl='http://x';", "Artist - Song"},
      {"StreamTitle='Rock 'n' Roll';", "Rock 'n' Roll"},
      {"StreamTitle='Caf\xC3\xA9';", "Caf\xC3\xA9"},  // UTF-8 as it is
      {"StreamTitle='Caf\xE9';", "Caf\xC3\xA9"},      // Latin-1 made UTF-8
      {"StreamTitle=' Two\r\nlines\x1B[31m ';", "Two  lines [31m"},
      {"StreamTitle='';", ""},
      {"StreamTitle='cut off", "cut off"},
      {"StreamUrl='http://x';", std::nullopt},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(host_files::icy_stream_title(test_case.metadata), test_case.title)
        << test_case.metadata;
  }
}

}  // namespace
