#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace event_outputs_testing {

using namespace std::chrono_literals;

// Long enough for a machine running the whole suite at once under a sanitizer.
constexpr std::chrono::milliseconds Patience = 90s;

// A directory of its own for one test, removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_text(const std::string& path);
std::vector<std::string> lines_of(const std::string& text);
void write_text(const std::string& path, const std::string& text);

// Runs `until` every few milliseconds until it is true or `limit` has passed.
template <class Condition>
bool poll_until(Condition until, std::chrono::milliseconds limit = Patience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!until()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A program run beside the test: standard output and error through a pipe (so that no limit of
// the child's on file sizes reaches them) into output(), standard input a pipe the test writes
// into (or /dev/null). Killed if still running when destroyed.
class ChildRun {
 public:
  ChildRun(const std::vector<std::string>& words, bool with_input);
  ~ChildRun();
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  pid_t pid() const { return pid_; }
  // What it has written so far.
  std::string output() const;
  // Waits for `text` in its output.
  bool said(const std::string& text, std::chrono::milliseconds limit = Patience) const;
  void write_input(const std::string& text);
  void close_input();
  void signal(int number) const;
  // The exit status (128 + the signal for one killed), or none when it has not ended in time;
  // once it is told, output() holds all the child wrote.
  std::optional<int> wait(std::chrono::milliseconds limit = Patience);

 private:
  void read_output(int descriptor);

  pid_t pid_ = -1;
  int input_ = -1;
  mutable std::mutex mutex_;
  std::string output_;
  std::thread reader_;
};

// A TCP port on 127.0.0.1 that nobody listens on now.
int free_port();

}  // namespace event_outputs_testing
