#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace host_audio_testing {

using SteadyTime = std::chrono::steady_clock::time_point;

// The private sound server that scripts/sound-server runs a test under: a pipe source fed from
// a FIFO and a null sink, the server's defaults, under these names for SDL.
struct SoundServer {
  static constexpr char PipeSource[] = "quorvel_pipe";
  static constexpr char NullSink[] = "quorvel_null";

  enum class Kind { PulseAudio, PipeWire };
  Kind kind = Kind::PulseAudio;
  std::string fifo;
  pid_t pid = 0;

  // None when the test does not run under scripts/sound-server.
  static std::optional<SoundServer> from_environment();
};

// Writes into the pipe source as a microphone would: 256 samples every 256 / 6144 s, from a
// thread of its own. It writes pseudo-random noise until told otherwise; samples it is given
// go out next, and once starved it writes nothing at all.
class PacedWriter {
 public:
  PacedWriter(const std::string& fifo, unsigned seed);
  ~PacedWriter();
  PacedWriter(const PacedWriter&) = delete;
  PacedWriter& operator=(const PacedWriter&) = delete;

  // Queues `samples` ahead of the noise; returns when the last of them has been written, with
  // the time at which it was.
  SteadyTime write_and_wait(std::span<const std::uint8_t> samples);
  // From now on nothing more is written (the writer is still there: the source just starves).
  void starve();
  // Everything written so far, and how many samples found the FIFO full and were lost.
  std::vector<std::uint8_t> written() const;
  std::uint64_t dropped() const;

 private:
  void run();

  int fd_ = -1;
  std::minstd_rand noise_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint8_t> queued_;
  std::uint64_t queued_end_ = 0;     // the count written when the last queued sample is out
  std::uint64_t written_count_ = 0;  // taken from the queue or the noise, written or lost
  std::uint64_t dropped_ = 0;
  SteadyTime last_written_at_{};
  std::vector<std::uint8_t> written_;
  bool starved_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// The program run as a child in `directory`, standard error to `stderr_path`, with SDL on the
// sound server. Killed if still running when destroyed.
class ProgramRun {
 public:
  ProgramRun(const std::string& directory, const std::vector<std::string>& arguments,
             const std::string& stderr_path);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return pid_; }
  // Waits up to `limit` for the program to end; its exit status, none if it had not ended.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
  // When wait_for_exit saw it end.
  SteadyTime ended_at() const { return ended_at_; }

 private:
  pid_t pid_ = -1;
  SteadyTime ended_at_{};
};

// Records the null sink's monitor (6144 Hz, unsigned 8-bit, mono) into `path` with pacat.
class MonitorRecording {
 public:
  explicit MonitorRecording(const std::string& path);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

 private:
  pid_t pid_ = -1;
};

// Where `pattern` is in `recording`: bit for bit if it is there (r = 1), else at its best
// normalised correlation. That search costs a pass over the recording for each sample of the
// pattern, seconds in a sanitizer's build, so a test leaves it until its program has ended.
struct PatternMatch {
  double r = 0;
  std::size_t offset = 0;
  bool exact = false;
};
PatternMatch find_pattern(std::span<const std::uint8_t> pattern,
                          std::span<const std::uint8_t> recording);
bool contains(std::span<const std::uint8_t> recording, std::span<const std::uint8_t> pattern);
// How much louder `heard` is than `sent` (the ratio of their standard deviations).
double level_ratio(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> heard);

// Runs `until` every `interval` until it is true or `limit` has passed.
template <class Condition>
bool poll_until(std::chrono::milliseconds limit, std::chrono::milliseconds interval,
                Condition until) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!until()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(interval);
  }
  return true;
}
template <class Condition>
bool poll_until(std::chrono::milliseconds limit, Condition until) {
  return poll_until(limit, std::chrono::milliseconds(2), until);
}

}  // namespace host_audio_testing
