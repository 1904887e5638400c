/*
 * Surrounds a test with a live sound server: a thread feeds samples into the server's FIFO at the
 * pace of a microphone, a child process runs the program, and another child records what the
 * server plays. The test's thread and the writer's thread share the queue, the counters and the
 * flags under one mutex, with one condition variable for both directions. Both kinds of child
 * start through the same fork and exec helper, and the object that owns the child reaps it. The
 * functions at the end compare the samples sent with those recorded, first bit for bit and then by
 * correlation.
 */
#include "sound_server.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace host_audio_testing {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t ChunkSamples = 256;
// 256 samples at 6144 a second last 41,666,666 ns, the fraction cut off by the integer division.
// The LL keeps the product, 256,000,000,000, from overflowing 32 bits.
constexpr std::chrono::nanoseconds ChunkTime(1'000'000'000LL * ChunkSamples / 6144);

// fork and exec with the environment as it is plus `extra`, standard output and error to
// `output_path`, in `directory`.
pid_t spawn(const std::string& directory, const std::vector<std::string>& arguments,
            const std::string& output_path, const std::vector<std::string>& extra) {
  // Both pointer arrays are built before the fork: the test may have other threads, and a child
  // forked from such a process must not allocate before exec, as another thread may have held the
  // allocator's lock. The arrays borrow the callers' strings, which outlive the call.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    envp.push_back(*variable);
  }
  for (const std::string& variable : extra) {
    envp.push_back(const_cast<char*>(variable.c_str()));
  }
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so a relative output path counts from the test's own directory, whereas
    // a relative argv[0] counts from `directory`.
    const int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // Reached when execve fails. _exit skips the exit handlers and stream buffers copied from the
    // parent; 127 is the shell's status for a command it cannot run.
    _exit(127);
  }
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  return pid;
}

}  // namespace

std::optional<SoundServer> SoundServer::from_environment() {
  const char* fifo = std::getenv("QUORVEL_PIPE_SOURCE_FIFO");
  const char* pid = std::getenv("QUORVEL_SOUND_SERVER_PID");
  // All three variables must be there. PULSE_SERVER is not read further here; children get it with
  // the rest of the environment.
  if (fifo == nullptr || pid == nullptr || std::getenv("PULSE_SERVER") == nullptr) {
    return std::nullopt;
  }
  const char* kind = std::getenv("QUORVEL_SOUND_SERVER");
  const bool pipewire = kind != nullptr && std::string_view(kind) == "pipewire";
  return SoundServer{pipewire ? Kind::PipeWire : Kind::PulseAudio, fifo,
                     static_cast<pid_t>(std::atol(pid))};
}

PacedWriter::PacedWriter(const std::string& fifo, unsigned seed) : noise_(seed) {
  // A server that goes away leaves the FIFO without a reader: a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // The server holds the FIFO open for reading, so this never waits.
  fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    throw std::runtime_error("cannot open the pipe source's FIFO " + fifo);
  }
  // Started last, once fd_ is open: if the open throws, there is no thread left to join.
  thread_ = std::thread([this] { run(); });
}

PacedWriter::~PacedWriter() {
  {
    // Set under the mutex, so that the change cannot fall between the writer's test of stopping_
    // and its going to sleep, which would lose the wake-up.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The thread must have ended before the descriptor it writes to is closed.
  thread_.join();
  close(fd_);
}

SteadyTime PacedWriter::write_and_wait(std::span<const std::uint8_t> samples) {
  std::unique_lock lock(mutex_);
  queued_.insert(queued_.end(), samples.begin(), samples.end());
  // The position in the whole stream at which the queue runs out. With 512 samples gone and 300
  // queued it is 812; chunks take the count to 768 and then 1024, so the wait ends after the
  // second chunk. Lost samples count too, so a full FIFO does not hold up the caller.
  queued_end_ = written_count_ + queued_.size();
  const std::uint64_t end = queued_end_;
  changed_.wait(lock, [&] { return written_count_ >= end || stopping_; });
  return last_written_at_;
}

void PacedWriter::starve() {
  const std::lock_guard lock(mutex_);
  starved_ = true;
}

std::uint64_t PacedWriter::dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

std::vector<std::uint8_t> PacedWriter::written() const {
  const std::lock_guard lock(mutex_);
  return written_;
}

void PacedWriter::run() {
  std::uniform_int_distribution<int> byte(0, 255);
  auto next = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!starved_) {
      std::vector<std::uint8_t> chunk;
      while (chunk.size() < ChunkSamples && !queued_.empty()) {
        chunk.push_back(queued_.front());
        queued_.pop_front();
      }
      // Noise fills what the queue leaves of a chunk, so the source gets full chunks without a gap
      // after the queued samples.
      while (chunk.size() < ChunkSamples) {
        chunk.push_back(static_cast<std::uint8_t>(byte(noise_)));
      }
      // Never blocked: a server that reads nothing (PipeWire with no stream on the source) or
      // has gone loses what the FIFO has no room for, as a microphone's samples would be lost.
      const ssize_t taken = ::write(fd_, chunk.data(), chunk.size());
      if (taken < 0 && errno != EAGAIN) {
        starved_ = true;  // the server has gone
        continue;
      }
      // A chunk is smaller than PIPE_BUF, so the non-blocking write takes all of it or fails with
      // EAGAIN. In the second case `kept` is 0 and all 256 samples count as dropped.
      const auto kept = static_cast<std::size_t>(std::max<ssize_t>(taken, 0));
      dropped_ += chunk.size() - kept;
      written_.insert(written_.end(), chunk.begin(), chunk.begin() + static_cast<long>(kept));
      written_count_ += chunk.size();
      last_written_at_ = std::chrono::steady_clock::now();
      changed_.notify_all();
    }
    // The deadline moves on by a fixed step, not from the present time, so a late wake-up does not
    // slow the average rate. The wait gives up the mutex, which lets callers queue samples
    // meanwhile.
    next += ChunkTime;
    changed_.wait_until(lock, next, [&] { return stopping_; });
  }
}

ProgramRun::ProgramRun(const std::string& directory, const std::vector<std::string>& arguments,
                       const std::string& stderr_path)
    : pid_(spawn(directory, arguments, stderr_path, {"SDL_AUDIODRIVER=pulseaudio"})) {}

ProgramRun::~ProgramRun() {
  // After wait_for_exit has reaped the child pid_ is -1, and kill with -1 would signal every
  // process it may.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> ProgramRun::wait_for_exit(std::chrono::milliseconds limit) {
  int status = 0;
  const bool ended = poll_until(limit, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
  if (!ended) {
    return std::nullopt;
  }
  ended_at_ = std::chrono::steady_clock::now();
  pid_ = -1;
  // Death by a signal is told as a shell does it: SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

MonitorRecording::MonitorRecording(const std::string& path)
    : pid_(spawn(
          "/",
          {"/usr/bin/pacat", "--record", "--raw", "--format=u8", "--rate=6144", "--channels=1",
           "--latency-msec=20", std::string("--device=") + SoundServer::NullSink + ".monitor"},
          path, {})) {}

MonitorRecording::~MonitorRecording() {
  kill(pid_, SIGTERM);
  // Once pacat has been reaped, nothing more is added to the recording.
  waitpid(pid_, nullptr, 0);
}

namespace {

// Slides the pattern along the recording and keeps the offset with the highest Pearson
// correlation, which ignores loudness and constant level. Pattern {1, 2, 3} over window {10, 20,
// 30}: the spreads are 14 - 36 / 3 = 2 and 1400 - 3600 / 3 = 200, the covariance is 140 - 6 * 60 /
// 3 = 20, and r = 20 / sqrt(400) = 1. As `best` starts at 0, a negative correlation is not
// reported, and the earliest offset wins a tie.
PatternMatch best_correlation(std::span<const std::uint8_t> pattern,
                              std::span<const std::uint8_t> recording) {
  PatternMatch best;
  if (recording.size() < pattern.size() || pattern.empty()) {
    return best;
  }
  const auto n = static_cast<double>(pattern.size());
  double pattern_sum = 0;
  double pattern_squares = 0;
  for (const std::uint8_t sample : pattern) {
    pattern_sum += sample;
    pattern_squares += static_cast<double>(sample) * sample;
  }
  const double pattern_spread = pattern_squares - pattern_sum * pattern_sum / n;
  // Running sums of the window of the recording under the pattern.
  double window_sum = 0;
  double window_squares = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    window_sum += recording[i];
    window_squares += static_cast<double>(recording[i]) * recording[i];
  }
  for (std::size_t offset = 0;; ++offset) {
    double products = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      products += static_cast<double>(pattern[i]) * recording[offset + i];
    }
    const double window_spread = window_squares - window_sum * window_sum / n;
    const double covariance = products - pattern_sum * window_sum / n;
    // A flat pattern or window has no spread and would divide by zero.
    if (pattern_spread > 0 && window_spread > 0) {
      const double r = covariance / std::sqrt(pattern_spread * window_spread);
      if (r > best.r) {
        best = {r, offset, false};
      }
    }
    // Stops at the last window that fits, before the sample after it would be read past the end.
    // Ten samples and a pattern of four give offsets 0 to 6.
    if (offset + pattern.size() >= recording.size()) {
      break;
    }
    const double leaving = recording[offset];
    const double entering = recording[offset + pattern.size()];
    window_sum += entering - leaving;
    window_squares += entering * entering - leaving * leaving;
  }
  return best;
}

}  // namespace

bool contains(std::span<const std::uint8_t> recording, std::span<const std::uint8_t> pattern) {
  return std::search(recording.begin(), recording.end(), pattern.begin(), pattern.end()) !=
         recording.end();
}

PatternMatch find_pattern(std::span<const std::uint8_t> pattern,
                          std::span<const std::uint8_t> recording) {
  const auto found =
      std::search(recording.begin(), recording.end(), pattern.begin(), pattern.end());
  // std::search finds an empty pattern at the start; that must not count as an exact match.
  if (found != recording.end() && !pattern.empty()) {
    return {1, static_cast<std::size_t>(found - recording.begin()), true};
  }
  return best_correlation(pattern, recording);
}

double level_ratio(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> heard) {
  const auto spread = [](std::span<const std::uint8_t> samples) {
    double sum = 0;
    double squares = 0;
    for (const std::uint8_t sample : samples) {
      sum += sample;
      squares += static_cast<double>(sample) * sample;
    }
    const auto n = static_cast<double>(samples.size());
    // Rounding can take the variance of a constant signal just below zero, whose root would be
    // NaN.
    return std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
  };
  // The mean drops out, so the 0x80 midpoint does not matter: {118, 138} sent and {108, 148} heard
  // spread by 10 and 20, a ratio of 2.
  return spread(heard) / spread(sent);
}

}  // namespace host_audio_testing
