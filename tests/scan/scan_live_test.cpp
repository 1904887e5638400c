// The scanner on a live source: a pipe fed slowly gets each block's row as soon as the block is
// whole, not when the input ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernels/kernel_types.h"
#include "support/json_lines.h"
#include "support/scratch_directory.h"
#include "support/test_recordings.h"

extern char** environ;

namespace {

using testing_support::Bytes;
using testing_support::noise;
using testing_support::wav_file;

constexpr std::size_t Block = kernels::BlockSamples;
constexpr std::size_t Blocks = 8;
// Far longer than any machine takes to compare a block, sanitizers and load included.
constexpr auto Deadline = std::chrono::seconds(60);

// quorvel-scan with its standard input and output as pipes; the lines it writes are gathered
// as they come.
class ScanProcess {
 public:
  ScanProcess(const std::filesystem::path& directory, const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipes");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<std::string> words = {QUORVEL_SCAN_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Its measured plans kept beside the test's files.
    std::vector<std::string> environment = {"XDG_CACHE_HOME=" + directory.string()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (!std::string(*variable).starts_with("XDG_CACHE_HOME=")) {
        environment.emplace_back(*variable);
      }
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) {
      envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    if (spawned != 0) {
      ::close(output[0]);
      throw std::runtime_error("cannot start quorvel-scan");
    }
    reader_ = std::jthread([this, out = output[0]] { gather(out); });
  }

  ~ScanProcess() {
    close_input();
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  // Writes all of `bytes` to its standard input.
  void write(const Bytes& bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
      const ssize_t wrote = ::write(input_, bytes.data() + written, bytes.size() - written);
      if (wrote <= 0) {
        throw std::runtime_error("quorvel-scan stopped reading");
      }
      written += static_cast<std::size_t>(wrote);
    }
  }

  void close_input() {
    if (input_ >= 0) {
      ::close(input_);
      input_ = -1;
    }
  }

  // Waits until a line it wrote satisfies `wanted`; false when none did within the deadline or
  // before its output ended.
  bool wait_for_line(const std::function<bool(const std::string&)>& wanted) {
    std::unique_lock lock(lock_);
    const auto found = [&] { return std::any_of(lines_.begin(), lines_.end(), wanted); };
    arrived_.wait_for(lock, Deadline, [&] { return found() || ended_; });
    return found();
  }

  // All it wrote, once its output has ended.
  std::vector<std::string> all_lines() {
    reader_.join();
    return lines_;
  }

 private:
  void gather(int out) {
    std::string pending;
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(out, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<std::size_t>(got));
      const std::lock_guard lock(lock_);
      for (std::size_t end = pending.find('\n'); end != std::string::npos;
           end = pending.find('\n')) {
        lines_.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
      arrived_.notify_all();
    }
    ::close(out);
    const std::lock_guard lock(lock_);
    ended_ = true;
    arrived_.notify_all();
  }

  pid_t pid_ = -1;
  int input_ = -1;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::string> lines_;
  bool ended_ = false;
  std::jthread reader_;
};

struct LiveCase {
  const char* name;
  std::vector<std::string> options;
  // Whether a line is the one of block n.
  std::function<bool(const std::string&, std::size_t)> is_line_of;
};

// Block k's line is out before the samples of block k + 2 are written, in each of the forms
// that give a line per block, once the decoder has what it opens a WAV with (64 KiB, in which
// libavformat looks for S/PDIF: the first 3.6 blocks of the card's own form); and the output is
// whole when the input ends.
TEST(ScanLive, APacedPipeGetsEachBlocksLineAsSoonAsTheBlockIsWhole) {
  ::signal(SIGPIPE, SIG_IGN);  // a scanner that fails ends the test by its deadline, not this
  const testing_support::ScratchDirectory directory;
  const std::string pattern = directory.write("pattern.wav", wav_file(noise(Block, 1)));
  const Bytes samples = noise(Blocks * Block, 2);
  const Bytes file = wav_file(samples);
  constexpr std::size_t HeaderBytes = 44;
  constexpr std::size_t OpenedAfterBlock = (65'536 + Block - 1) / Block;
  const LiveCase cases[] = {
      {"table",
       {},
       [](const std::string& line, std::size_t block) {
         return line.starts_with((std::ostringstream() << std::setw(6) << block).str() + " ");
       }},
      {"CSV",
       {"--csv"},
       [](const std::string& line, std::size_t block) {
         return line.starts_with(std::to_string(block) + ",");
       }},
      {"events",
       {"--format=jsonl", "--every-block", "--threshold=0"},
       [](const std::string& line, std::size_t block) {
         return nlohmann::json::parse(line).at("block") == block;
       }},
  };
  for (const LiveCase& test_case : cases) {
    std::vector<std::string> arguments = test_case.options;
    arguments.insert(arguments.end(), {"-q", "-p", pattern, "-"});
    ScanProcess scan(directory.path(), arguments);
    scan.write(Bytes(file.begin(), file.begin() + HeaderBytes));
    bool late = false;  // after a first late line, the rest is fed without waiting
    for (std::size_t block = 1; block <= Blocks; ++block) {
      if (block > OpenedAfterBlock + 1 && !late) {
        late = !scan.wait_for_line(
            [&](const std::string& line) { return test_case.is_line_of(line, block - 2); });
        EXPECT_FALSE(late) << test_case.name << ": no line of block " << block - 2
                           << " before block " << block;
      }
      const auto first =
          file.begin() + static_cast<std::ptrdiff_t>(HeaderBytes + (block - 1) * Block);
      scan.write(Bytes(first, first + Block));
    }
    scan.close_input();
    const std::vector<std::string> lines = scan.all_lines();
    for (std::size_t block = 1; block <= Blocks; ++block) {
      EXPECT_EQ(
          std::count_if(lines.begin(), lines.end(),
                        [&](const std::string& line) { return test_case.is_line_of(line, block); }),
          1)
          << test_case.name << ", block " << block;
    }
  }
}

}  // namespace
