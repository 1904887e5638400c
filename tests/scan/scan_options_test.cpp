#include "scan/scan_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scan {
namespace {

constexpr unsigned Processors = 6;

common::Result<ScanOptions> parse(std::vector<const char*> arguments) {
  return parse_scan_options(arguments, Processors);
}

TEST(ScanOptions, TakesTheDefaultsOfAComparisonRun) {
  auto options = parse({"one.wav", "recording.wav"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->threshold, 27u);
  EXPECT_EQ(options->kernel, kernels::KernelForm::Fast);
  EXPECT_EQ(options->jobs, Processors);
  EXPECT_FALSE(options->csv);
  EXPECT_EQ(options->pattern_paths, (std::vector<std::string>{"one.wav"}));
  EXPECT_EQ(options->recording_path, "recording.wav");
}

TEST(ScanOptions, ReadsEveryOptionAnywhere) {
  auto options = parse({"--threshold=0", "a.wav", "--kernel=plain", "b.wav", "--jobs=3", "c.wav",
                        "--csv", "--", "--recording.wav"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->threshold, 0u);
  EXPECT_EQ(options->kernel, kernels::KernelForm::Plain);
  EXPECT_EQ(options->jobs, 3u);
  EXPECT_TRUE(options->csv);
  EXPECT_EQ(options->pattern_paths, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
  EXPECT_EQ(options->recording_path, "--recording.wav");
  EXPECT_EQ(parse({"--kernel=word64", "--threshold=99", "a.wav", "r.wav"})->threshold, 99u);
  EXPECT_TRUE(parse({"--help"})->show_help);
}

struct BadArguments {
  std::vector<const char*> arguments;
  const char* error;
};

TEST(ScanOptions, RefusesBadArgumentsInOneLine) {
  const BadArguments cases[] = {
      {{}, "give one to three pattern files and then the recording (--help shows how)"},
      {{"recording.wav"},
       "give one to three pattern files and then the recording (--help shows how)"},
      {{"1.wav", "2.wav", "3.wav", "4.wav", "r.wav"},
       "give one to three pattern files and then the recording (--help shows how)"},
      {{"--threshold=100", "a.wav", "r.wav"},
       "--threshold wants a number from 0 to 99, not \"100\""},
      {{"--threshold=-1", "a.wav", "r.wav"}, "--threshold wants a number from 0 to 99, not \"-1\""},
      {{"--threshold=2x", "a.wav", "r.wav"}, "--threshold wants a number from 0 to 99, not \"2x\""},
      {{"--threshold", "a.wav", "r.wav"}, "--threshold wants a number from 0 to 99, not \"\""},
      {{"--jobs=0", "a.wav", "r.wav"}, "--jobs wants a number from 1 to 1024, not \"0\""},
      {{"--jobs=1025", "a.wav", "r.wav"}, "--jobs wants a number from 1 to 1024, not \"1025\""},
      {{"--kernel=mmx", "a.wav", "r.wav"}, "--kernel wants plain, word64 or fast, not \"mmx\""},
      {{"--csv=yes", "a.wav", "r.wav"}, "--csv takes no value"},
      {{"-j4", "a.wav", "r.wav"}, "unknown option -j4 (--help lists the options)"},
  };
  for (const BadArguments& test_case : cases) {
    auto options = parse(test_case.arguments);
    ASSERT_FALSE(options) << test_case.error;
    EXPECT_EQ(options.error(), test_case.error);
  }
}

}  // namespace
}  // namespace scan
