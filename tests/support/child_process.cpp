/*
 * Starts programs with posix_spawnp, either kept running beside the test or run to their end in
 * one call, and probes the PATH and loopback ports. For a child kept running, a reader thread
 * appends what the pipe brings to output_ under mutex_ and notifies arrived_, on which next_line
 * and wait sleep, while said polls copies of the text. Once wait has reaped the child and set
 * status_, neither signal nor the destructor uses pid_ again, since the system may give that
 * number to another process.
 */
#include "support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

// The pointers borrow the strings' own storage, so `words` must outlive the result and stay
// unchanged until the spawn call returns. The null at the end is how the spawned program's
// argument list is terminated.
std::vector<char*> argv_of(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// A child that calls exit(3) gives 3, one killed by SIGKILL (9) gives 128 + 9 = 137, as a shell
// reports it.
int exit_status(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& words, ChildOptions options)
    : options_(options) {
  // A child that has gone makes a failed write here, not the end of the test.
  std::signal(SIGPIPE, SIG_IGN);
  int input_ends[2] = {-1, -1};
  int output_ends[2] = {-1, -1};
  // O_CLOEXEC closes the original ends when the child's program starts, while the dup2 copies on
  // descriptors 0 to 2 stay open. Without it the child would inherit the writing end of its own
  // input and never read an end of file.
  if ((options_.with_input && ::pipe2(input_ends, O_CLOEXEC) != 0) ||
      ::pipe2(output_ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options_.with_input) {
    posix_spawn_file_actions_adddup2(&actions, input_ends[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, output_ends[1], STDOUT_FILENO);
  if (options_.errors_to_output) {
    posix_spawn_file_actions_adddup2(&actions, output_ends[1], STDERR_FILENO);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options_.own_process_group) {
    // Group 0 makes a new group whose id is the child's pid, which is what lets signal() address
    // it as -pid_.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  std::vector<char*> argv = argv_of(words);
  const int error = ::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(output_ends[1]);
  // The child's ends are closed here whether or not the spawn worked. A writing end of the output
  // kept in this process would stop the reader from ever seeing the end, and a reading end of the
  // input would keep writes from failing once the child is gone.
  if (options_.with_input) {
    ::close(input_ends[0]);
    input_ = input_ends[1];
  }
  // The destructor does not run for a constructor that throws, so the remaining ends are closed by
  // hand, and before the reader thread exists.
  if (error != 0) {
    ::close(output_ends[0]);
    close_input();
    throw std::runtime_error("cannot start " + words[0]);
  }
  // Started last, when nothing after it can throw: a joinable thread destroyed without a join ends
  // the process. The thread owns the descriptor and closes it.
  reader_ = std::thread([this, descriptor = output_ends[0]] { read_output(descriptor); });
}

ChildProcess::~ChildProcess() {
  close_input();
  if (!status_) {
    signal(options_.own_process_group ? SIGTERM : SIGKILL);
    int status = 0;
    // Blocks until the child is reaped, starting again when a signal handler interrupts the call.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  reader_.join();
}

void ChildProcess::read_output(int descriptor) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // Zero means that every writing end is closed; an error other than EINTR is taken as the end
    // too.
    if (got <= 0) {
      break;
    }
    {
      const std::lock_guard lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(got));
    }
    arrived_.notify_all();
  }
  ::close(descriptor);
  {
    // Set under the lock, so that a waiter between testing its condition and falling asleep cannot
    // miss the notification.
    const std::lock_guard lock(mutex_);
    output_ended_ = true;
  }
  arrived_.notify_all();
}

std::string ChildProcess::output() const {
  const std::lock_guard lock(mutex_);
  return output_;
}

bool ChildProcess::said(const std::string& text, std::chrono::milliseconds limit) const {
  // The whole output is searched each time, so a text split over two reads is found, and so is one
  // that next_line already took.
  return poll_until([&] { return output().find(text) != std::string::npos; }, limit);
}

std::optional<std::string> ChildProcess::next_line(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::size_t newline = std::string::npos;
  // The condition also leaves the position found in `newline` for use after the wait. With
  // "ab\ncd" the first call returns "ab" and moves lines_taken_to_ to 3; the next returns none
  // even when the output has ended, and "cd" stays visible only through output().
  arrived_.wait_for(lock, limit, [&] {
    newline = output_.find('\n', lines_taken_to_);
    return newline != std::string::npos || output_ended_;
  });
  if (newline == std::string::npos) {
    return std::nullopt;
  }
  std::string line = output_.substr(lines_taken_to_, newline - lines_taken_to_);
  lines_taken_to_ = newline + 1;
  return line;
}

void ChildProcess::write_input(const std::string& text) {
  std::size_t written = 0;
  // A pipe may take only part of the text, so each turn goes on from what was taken.
  while (written < text.size()) {
    const ssize_t taken = ::write(input_, text.data() + written, text.size() - written);
    if (taken <= 0) {
      throw std::runtime_error("the child does not take its input");
    }
    written += static_cast<std::size_t>(taken);
  }
}

void ChildProcess::close_input() {
  // The -1 lets finish(), the destructor and a test each call this without closing a descriptor
  // twice.
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
}

void ChildProcess::signal(int number) const {
  if (!status_) {
    ::kill(options_.own_process_group ? -pid_ : pid_, number);
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  int status = 0;
  // WNOHANG gives 0 while the child runs, so polling goes on. After a timeout status_ stays empty
  // and wait can be called again; after success later calls return the stored status at once.
  if (!status_ && poll_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) {
    status_ = exit_status(status);
    // All it wrote is read before its end is told: the reader may lag behind a child that
    // ended (a child of its own holding the output open is given a moment, not waited for).
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(10), [this] { return output_ended_; });
  }
  return status_;
}

std::optional<int> ChildProcess::finish(std::chrono::milliseconds limit) {
  close_input();
  return wait(limit);
}

int run_program(const std::vector<std::string>& words, const RunOptions& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (options.quiet) {
    // The actions run in order, so standard output is already /dev/null when it is copied.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  if (!options.directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  }
  pid_t pid = -1;
  std::vector<char*> argv = argv_of(words);
  const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_status(status);
}

bool have_programs(const std::vector<std::string>& programs) {
  const char* path = std::getenv("PATH");
  for (const std::string& program : programs) {
    bool found = false;
    // An unset PATH yields no folders, so any program asked for counts as missing; an empty list
    // of programs gives true.
    std::stringstream folders(path == nullptr ? "" : path);
    for (std::string folder; std::getline(folders, folder, ':') && !found;) {
      found = ::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0;
    }
    if (!found) {
      return false;
    }
  }
  return true;
}

int free_port() {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Port 0: the system picks one that nothing uses.
  const bool bound = socket >= 0 &&
                     ::bind(socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  if (socket >= 0) {
    ::close(socket);
  }
  if (!bound) {
    throw std::runtime_error("cannot find a free port");
  }
  // getsockname has replaced the 0 with the chosen port, in network byte order.
  return ntohs(address.sin_port);
}

// The connection is closed as soon as it is made, so a listening server sees a client that sends
// nothing.
bool port_answers(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool answered =
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return answered;
}

}  // namespace testing_support
