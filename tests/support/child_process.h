#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Programs run beside a test (servers, clients, the tools themselves) and the ports of
// 127.0.0.1 they listen on.
namespace testing_support {

using namespace std::chrono_literals;

// Long enough for a machine running the whole suite at once under a sanitizer.
constexpr std::chrono::milliseconds Patience = 90s;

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

struct ChildOptions {
  // Its standard input a pipe that the test writes into; else /dev/null.
  bool with_input = false;
  // Its standard error read with its standard output; else it goes where the test's does.
  bool errors_to_output = true;
  // A process group of its own, ended with SIGTERM, so that whatever it started ends with it
  // and it can tidy up; else it is killed with SIGKILL.
  bool own_process_group = false;
};

// A program started without a shell, its output read through a pipe (so that no limit of the
// child's on file sizes reaches it) as it comes. Ended and reaped if still running when
// destroyed.
class ChildProcess {
 public:
  // Throws when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& words, ChildOptions options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // What it has written so far.
  std::string output() const;
  // Waits for `text` in its output.
  bool said(const std::string& text, std::chrono::milliseconds limit = Patience) const;
  // The next line of its output that no call took yet, without the newline; none when its
  // output ended first, or `limit` passed.
  std::optional<std::string> next_line(std::chrono::milliseconds limit = Patience);
  // Throws when it no longer reads.
  void write_input(const std::string& text);
  void close_input();
  // To its process group when it has one of its own.
  void signal(int number) const;
  // The exit status (128 + the signal for one killed), or none when it has not ended in time;
  // once it is told, output() holds all the child wrote.
  std::optional<int> wait(std::chrono::milliseconds limit = Patience);
  // Closes its standard input (a child that reads it to its end ends) and waits for it.
  std::optional<int> finish(std::chrono::milliseconds limit = Patience);

 private:
  void read_output(int descriptor);

  ChildOptions options_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  int input_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::string output_;
  std::size_t lines_taken_to_ = 0;  // where next_line goes on in output_
  bool output_ended_ = false;
  std::thread reader_;
};

struct RunOptions {
  // The folder it runs in; the test's own when empty.
  std::string directory;
  // Its standard error to /dev/null as well as its standard output.
  bool quiet = false;
};

// Runs a program to its end without a shell, its standard output to /dev/null: its exit
// status, -1 when it cannot be started.
int run_program(const std::vector<std::string>& words, const RunOptions& options = {});
// Whether every program is on the PATH.
bool have_programs(const std::vector<std::string>& programs);

// A TCP port of 127.0.0.1 that nothing listens on now.
int free_port();
// Whether something accepts connections on the port of 127.0.0.1.
bool port_answers(int port);

}  // namespace testing_support
