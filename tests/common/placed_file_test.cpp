#include "common/placed_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name in `directory`, hidden ones included.
std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PlacedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "placed-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    std::ofstream(directory / "kept.txt") << "old";
  }
  void TearDown() override { fs::remove_all(directory); }

  fs::path directory;
};

// Whichever way a file is placed, a target already there is replaced only when asked, and
// nothing is left beside it.
TEST_F(PlacedFileTest, ATargetIsReplacedOnlyWhenAskedAndNothingIsLeftBeside) {
  const struct {
    const char* target;
    common::Placement placement;
    int error;
    const char* contents;  // of the target afterwards
  } cases[] = {
      {"kept.txt", common::Placement::KeepExisting, EEXIST, "old"},
      {"kept.txt", common::Placement::Replace, 0, "new"},
      {"fresh.txt", common::Placement::KeepExisting, 0, "new"},
      {"fresh.txt", common::Placement::Replace, 0, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) +
                 (c.placement == common::Placement::Replace ? " replaced" : " kept"));
    fs::remove(directory / "fresh.txt");
    std::ofstream(directory / "kept.txt") << "old";
    EXPECT_EQ(common::write_placed_file((directory / c.target).string(), "new", c.placement),
              c.error);
    EXPECT_EQ(read_text(directory / c.target), c.contents);
    const std::vector<std::string> expected =
        std::string(c.target) == "fresh.txt" ? std::vector<std::string>{"fresh.txt", "kept.txt"}
                                             : std::vector<std::string>{"kept.txt"};
    EXPECT_EQ(names_in(directory), expected);
  }
}

// A disk that fills in the middle of the file leaves the old one whole and no part beside it.
TEST_F(PlacedFileTest, AFullDiskLeavesTheOldFileAndNoPart) {
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int error = common::write_placed_file((directory / "kept.txt").string(),
                                              std::string(10'000, 'x'), common::Placement::Replace);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(read_text(directory / "kept.txt"), "old");
  EXPECT_EQ(names_in(directory), std::vector<std::string>{"kept.txt"});
}

// A file that cannot be begun says why when it is placed, and touches nothing.
TEST_F(PlacedFileTest, AMissingDirectoryIsToldAtPlacing) {
  common::PlacedFile file((directory / "gone" / "file.txt").string(), common::Placement::Replace);
  EXPECT_TRUE(file.failed());
  EXPECT_FALSE(file.write("text"));
  EXPECT_EQ(file.place(), ENOENT);
  EXPECT_EQ(names_in(directory), std::vector<std::string>{"kept.txt"});
}

}  // namespace
