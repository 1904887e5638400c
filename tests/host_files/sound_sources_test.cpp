// The kinds of source other than a complete file: FIFOs with and without a writer, a writer
// that stalls, a file still being written; and what a source tells besides its sound (a title).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "encoded_sounds.h"
#include "host/audio/sound_files.h"
#include "host_files/fifo_following.h"
#include "host_files/sound_file_decoder.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using host_files_testing::decode_all;
using host_files_testing::Decoded;
using testing_support::ScratchDirectory;
using namespace std::chrono_literals;

// Writes `bytes` into a FIFO from a thread of its own: it opens the FIFO after `delay` (none:
// it never opens it), writes the first `pause_after` bytes, holds the FIFO open until released,
// then writes the rest and closes it.
class FifoWriter {
 public:
  FifoWriter(std::string path, std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay,
             std::size_t pause_after)
      : thread_([this, path = std::move(path), bytes = std::move(bytes), delay, pause_after] {
          std::this_thread::sleep_for(delay);
          const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd < 0) {
            return;
          }
          write_all(fd, std::span(bytes).first(std::min(pause_after, bytes.size())));
          holding_ = fd;
          while (!released_) {
            std::this_thread::sleep_for(5ms);
          }
          holding_ = -1;
          if (pause_after < bytes.size()) {
            write_all(fd, std::span(bytes).subspan(pause_after));
          }
          ::close(fd);
        }) {}
  ~FifoWriter() {
    release();
    thread_.join();
  }
  void release() { released_ = true; }
  // Whether the reader has taken all that was written before the hold, the FIFO still open.
  bool drained() const {
    int unread = 0;
    const int fd = holding_;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
  }

 private:
  static void write_all(int fd, std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t written = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (written <= 0) {
        return;
      }
      at += static_cast<std::size_t>(written);
    }
  }
  std::atomic<bool> released_{false};
  std::atomic<int> holding_{-1};
  std::thread thread_;
};

class SoundSource : public testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    sound_ = scratch_.file("sound.wav");
    host_files_testing::write_bursts(sound_, 22050, 1, 2.0, {0.5});
    fifo_ = scratch_.file("input.fifo");
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  }
  ScratchDirectory scratch_;
  std::string sound_;
  std::string fifo_;
};

// A FIFO that no writer opens never hangs silently: the writer wait names its limit, and
// without one an interruption ends the wait.
TEST_F(SoundSource, AFifoWithoutAWriterFailsAtItsLimitOrWhenInterrupted) {
  struct Case {
    const char* name;
    std::optional<std::chrono::milliseconds> writer_wait;
    bool interrupt;
    std::string failure;
  };
  const Case cases[] = {
      {"the writer wait", 250ms, false, "no writer wrote to the FIFO within 0.25 s"},
      {"no limit, interrupted", std::nullopt, true, "interrupted"},
      {"a limit, interrupted first", 60s, true, "interrupted"},
  };
  for (const Case& test_case : cases) {
    std::atomic<bool> stop{false};
    host_files::DecodeOptions options;
    options.writer_wait = test_case.writer_wait;
    options.interrupted = [&stop] { return stop.load(); };
    std::thread interrupter([&] {
      if (test_case.interrupt) {
        std::this_thread::sleep_for(200ms);
        stop = true;
      }
    });
    const auto decoder = host_files::SoundFileDecoder::open(fifo_, options);
    interrupter.join();
    ASSERT_FALSE(decoder.ok()) << test_case.name;
    EXPECT_EQ(decoder.error(), "cannot read the sound file " + fifo_ + ": " + test_case.failure)
        << test_case.name;
  }
}

// A writer that comes within the wait is read as a pipe is: the same samples as the file. It
// holds the FIFO open after the last byte: the WAV ends where its header says, and no read
// waits for more (a wait asks `interrupted`, here once every byte has been read).
TEST_F(SoundSource, AFifoWhoseWriterComesLateIsReadWhole) {
  const Decoded by_name = decode_all(sound_);
  FifoWriter writer(fifo_, testing_support::read_bytes(sound_), 300ms, SIZE_MAX);
  std::atomic<bool> waited_after_the_end{false};
  host_files::DecodeOptions options;
  options.interrupted = [&] {
    waited_after_the_end = waited_after_the_end || writer.drained();
    return waited_after_the_end.load();
  };
  const Decoded from_fifo = decode_all(fifo_, options);
  ASSERT_TRUE(from_fifo.opened && from_fifo.failure.empty()) << from_fifo.failure;
  EXPECT_FALSE(waited_after_the_end);
  EXPECT_TRUE(from_fifo.live);
  EXPECT_EQ(from_fifo.values, by_name.values);
}

// A writer that delivers half and then nothing is a stall, after the half has come out; with
// the writer still there, a WAV that is all there ends where its header says, without waiting.
TEST_F(SoundSource, AFifoThatStallsFailsAfterWhatCame) {
  const std::vector<std::uint8_t> bytes = testing_support::read_bytes(sound_);
  host_files::DecodeOptions options;
  options.stall_timeout = 300ms;
  {
    FifoWriter writer(fifo_, bytes, 0ms, bytes.size() / 2);
    const Decoded stalled = decode_all(fifo_, options);
    EXPECT_EQ(stalled.failure,
              "cannot read the sound file " + fifo_ + ": the stream stalled for 0.3 s");
    EXPECT_GT(stalled.values.size(), host_files::CardRateHz * 3 / 4);
  }
  FifoWriter writer(fifo_, bytes, 0ms, bytes.size());
  const Decoded whole = decode_all(fifo_, options);
  EXPECT_EQ(whole.failure, "");
  EXPECT_EQ(whole.values, decode_all(sound_).values);
}

// One writer's two recordings back to back, the first with a chunk of tags after its data that
// its RIFF size counts: openings that share a FifoFollowing read each whole, as from its file,
// the second from what the first read past its end; nothing of the tags is sound.
TEST_F(SoundSource, AFollowedFifosRecordingsOneAfterAnotherAreEachReadWhole) {
  const std::string other = scratch_.file("other.wav");
  host_files_testing::write_bursts(other, 22050, 1, 1.5, {0.2, 0.9});
  std::vector<std::uint8_t> first = testing_support::read_bytes(sound_);
  const std::uint8_t tags[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  first.insert(first.end(), std::begin(tags), std::end(tags));
  const std::uint32_t riff_bytes = static_cast<std::uint32_t>(first.size() - 8);
  for (int at = 0; at < 4; ++at) {
    first[4 + static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(riff_bytes >> (8 * at));
  }
  std::vector<std::uint8_t> bytes = first;
  const std::vector<std::uint8_t> second = testing_support::read_bytes(other);
  bytes.insert(bytes.end(), second.begin(), second.end());
  FifoWriter writer(fifo_, bytes, 0ms, SIZE_MAX);
  host_files::DecodeOptions options;
  options.fifo_following = std::make_shared<host_files::FifoFollowing>();
  for (const std::string& file : {sound_, other}) {
    const Decoded from_fifo = decode_all(fifo_, options);
    ASSERT_TRUE(from_fifo.opened && from_fifo.failure.empty()) << from_fifo.failure;
    EXPECT_EQ(from_fifo.values, decode_all(file).values) << file;
  }
}

// A file still being written: read as it grows, its header's open length no end, until the
// reader is interrupted.
TEST_F(SoundSource, AFollowedFileIsReadAsItGrows) {
  std::vector<std::uint8_t> bytes = testing_support::read_bytes(sound_);
  // As a recorder leaves the sizes while it records.
  std::fill(bytes.begin() + 4, bytes.begin() + 8, 0xFF);
  std::fill(bytes.begin() + 40, bytes.begin() + 44, 0xFF);
  const std::string growing = scratch_.file("growing.wav");
  // A WAV opens once 64 KiB of its sound are there (libavformat looks for S/PDIF in them).
  const std::size_t first_part = 44 + 70'000;  // 1.6 of the 2 seconds
  testing_support::write_bytes(growing, std::span(bytes).first(first_part));
  std::atomic<bool> stop{false};
  host_files::DecodeOptions options;
  options.follow = true;
  options.interrupted = [&stop] { return stop.load(); };
  auto decoder = host_files::SoundFileDecoder::open(growing, options);
  ASSERT_TRUE(decoder.ok()) << decoder.error();
  EXPECT_TRUE(decoder->live());
  std::thread recorder([&] {
    std::this_thread::sleep_for(200ms);
    const int fd = ::open(growing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data() + first_part, bytes.size() - first_part),
              static_cast<ssize_t>(bytes.size() - first_part));
    ::close(fd);
  });
  // Everything the file will hold but its last packet (a WAV is read 4096 bytes at a time, and
  // a packet waits until it is whole) and the resampler's last few samples, waited for.
  const std::vector<float> expected = decode_all(sound_).values;
  std::vector<float> values(expected.size() - host_files::CardRateHz / 5);
  const auto read = decoder->read_values(values);
  recorder.join();
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(*read, values.size());
  EXPECT_TRUE(std::equal(values.begin(), values.end(), expected.begin()));
  // Then what had come, its last packet and the resampler's tail too, and the interruption.
  stop = true;
  std::vector<float> rest(host_files::CardRateHz);
  auto after = decoder->read_values(rest);
  while (after.ok() && *after > 0 && values.size() < expected.size()) {
    values.insert(values.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(*after));
    after = decoder->read_values(rest);
  }
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), "cannot read the sound file " + growing + ": interrupted");
  EXPECT_EQ(values, expected);
}

// A container's title is told once, as the source opens.
TEST_F(SoundSource, AContainersTitleIsTold) {
  const std::string ogg = scratch_.file("titled.ogg");
  if (!host_files_testing::encode(sound_, {"-c:a", "libvorbis", "-metadata", "title=Doorbell"},
                                  ogg)) {
    GTEST_SKIP() << "ffmpeg cannot make an Ogg file";
  }
  std::vector<std::string> titles;
  host_files::DecodeOptions options;
  options.title_changed = [&titles](const std::string& title) { titles.push_back(title); };
  const Decoded decoded = decode_all(ogg, options);
  ASSERT_EQ(decoded.failure, "");
  EXPECT_EQ(titles, std::vector<std::string>{"Doorbell"});
}

// Whatever a local file names besides itself is never opened: an HLS playlist is read only from
// a URL.
TEST_F(SoundSource, APlaylistFileIsNotFollowedToOtherFiles) {
  const std::string playlist = scratch_.file("list.m3u8");
  const std::string text =
      "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + sound_ + "\n#EXT-X-ENDLIST\n";
  testing_support::write_bytes(playlist, std::vector<std::uint8_t>(text.begin(), text.end()));
  const Decoded decoded = decode_all(playlist);
  EXPECT_EQ(decoded.failure, "cannot read the sound file " + playlist +
                                 ": it is an HLS playlist, which is read only from an http:// or "
                                 "https:// URL");
}

}  // namespace
