#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace event_outputs {

// One run of a command, started without a shell, in a process group of its own so that a time
// limit reaches whatever it started in turn. Its standard input is a pipe fed from `input`; its
// standard output goes to our standard error, so that it never mixes with events on our own
// standard output; no other descriptor of ours reaches it, and its signals start at their
// defaults, unblocked.
class ChildProcess {
 public:
  // `words[0]` is looked up in PATH when it has no '/'; `environment` (NAME=VALUE each) is its
  // whole environment. Failure: why it could not start ("No such file or directory").
  static common::Result<ChildProcess> start(const std::vector<std::string>& words,
                                            const std::vector<std::string>& environment,
                                            std::string input);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed with its group and reaped.
  ~ChildProcess();

  // Readable once the child has ended (a pidfd).
  int exit_descriptor() const { return exit_descriptor_; }
  // Writable when the pipe takes more input; -1 once all of it is written or the child has
  // closed its end.
  int input_descriptor() const { return input_descriptor_; }
  // Writes what the pipe takes now, without blocking.
  void write_input();
  // The wait status once the child has ended, without waiting.
  std::optional<int> reap();
  // `number` to the child's process group.
  void signal(int number) const;

 private:
  ChildProcess(pid_t pid, int exit_descriptor, int input_descriptor, std::string input)
      : pid_(pid),
        exit_descriptor_(exit_descriptor),
        input_descriptor_(input_descriptor),
        input_(std::move(input)) {}
  void close_input();

  pid_t pid_ = -1;  // -1 once reaped
  int exit_descriptor_ = -1;
  int input_descriptor_ = -1;
  std::string input_;
  std::size_t input_written_ = 0;
};

// How a child ended, from its wait status: "exit status 3", "killed by SIGSEGV (Segmentation
// fault)".
std::string describe_wait_status(int status);

}  // namespace event_outputs
