#include "block_stream/recording_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "support/scratch_directory.h"
#include "support/test_recordings.h"
#include "told_blocks.h"

namespace block_stream {
namespace {

using block_stream_testing::noise;
using block_stream_testing::scanned_alone;
using block_stream_testing::Told;
using block_stream_testing::ToldBlocks;
using block_stream_testing::two_patterns;

// Writes a file's bytes into a FIFO as fast as its reader takes them, as a pipe from another
// program does.
class FifoWriter {
 public:
  FifoWriter(std::string path, testing_support::Bytes bytes)
      : thread_([path = std::move(path), bytes = std::move(bytes)] {
          const int fifo = ::open(path.c_str(), O_WRONLY);
          ASSERT_GE(fifo, 0) << path;
          for (std::size_t written = 0; written < bytes.size();) {
            const ssize_t wrote = ::write(fifo, bytes.data() + written, bytes.size() - written);
            ASSERT_GT(wrote, 0);
            written += static_cast<std::size_t>(wrote);
          }
          ::close(fifo);
        }) {}

 private:
  std::jthread thread_;
};

// Every block is told once, in order, with the statistics of its recording scanned alone, however
// the blocks of several recordings fall into batches, however many threads compare them, and
// whether a recording is a complete file or comes through a FIFO, its blocks handed on as they
// come.
TEST(ScanRecordings, BatchesAcrossRecordingsGiveEachRecordingsOwnResult) {
  const PreparedPatterns patterns = two_patterns();
  const testing_support::ScratchDirectory directory;
  const std::size_t lengths[] = {5 * kernels::BlockSamples + 17, kernels::BlockSamples - 1,
                                 3 * kernels::BlockSamples, 12 * kernels::BlockSamples + 5};
  std::vector<testing_support::Bytes> files;
  std::vector<Told> expected;
  for (std::size_t recording = 0; recording < std::size(lengths); ++recording) {
    const auto samples = noise(lengths[recording], static_cast<std::uint32_t>(recording + 20));
    files.push_back(testing_support::wav_file(samples));
    const std::vector<Told> alone = scanned_alone(recording, samples, patterns);
    expected.insert(expected.end(), alone.begin(), alone.end());
  }
  for (const bool through_fifos : {false, true}) {
    for (const std::size_t batch_blocks : {1U, 2U, 3U, 512U}) {
      for (const unsigned jobs : {1u, 3u}) {
        std::vector<RecordingEntry> recordings;
        std::vector<std::unique_ptr<FifoWriter>> writers;
        for (std::size_t recording = 0; recording < files.size(); ++recording) {
          const std::string name = std::to_string(recording) + ".wav";
          // The first and the last through FIFOs, the others files between them.
          if (through_fifos && recording % 3 == 0) {
            const std::string path = (directory.path() / name).string();
            ::unlink(path.c_str());
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            writers.push_back(std::make_unique<FifoWriter>(path, files[recording]));
            recordings.push_back({path});
          } else {
            recordings.push_back({directory.write(name, files[recording])});
          }
        }
        StreamSettings settings;
        settings.form = kernels::KernelForm::Fast;
        settings.jobs = jobs;
        settings.batch_blocks = batch_blocks;
        ToldBlocks got;
        scan_recordings(recordings, patterns, settings, got);
        writers.clear();
        const std::string run = std::to_string(batch_blocks) + " blocks a batch, " +
                                std::to_string(jobs) + (through_fifos ? " jobs, FIFOs" : " jobs");
        EXPECT_EQ(got.told(), expected) << run;
        ASSERT_EQ(got.ends().size(), 4u) << run;
        EXPECT_EQ(got.ends()[0].samples_left, 17u) << run;
        EXPECT_EQ(got.ends()[1].blocks, 0u) << run;
        EXPECT_EQ(got.ends()[1].samples_left, kernels::BlockSamples - 1) << run;
        EXPECT_EQ(got.ends()[3].samples_left, 5u) << run;
        ASSERT_EQ(got.starts().size(), 4u) << run;
        EXPECT_EQ(got.starts()[0].live, through_fifos) << run;
        EXPECT_FALSE(got.starts()[1].live) << run;
      }
    }
  }
}

}  // namespace
}  // namespace block_stream
