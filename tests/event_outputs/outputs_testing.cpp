/*
 * Gives the event-output tests a temporary directory, small text-file helpers, a child process to
 * drive and a free TCP port. A ChildRun starts its program in the constructor and hands the read
 * end of the output pipe to a thread, which appends to a string guarded by a mutex. The test polls
 * that string while it writes input or sends signals. wait() reaps the child and joins the thread,
 * and the destructor does the same by force for a child still running.
 */
#include "outputs_testing.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace event_outputs_testing {

ScratchDirectory::ScratchDirectory() {
  // mkdtemp overwrites the six X's in place, so it needs this writable string, which afterwards
  // holds the real path.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quorvel-outputs-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch directory");
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // The error_code overloads keep a failed clean-up from throwing out of a destructor.
  std::error_code ignored;
  // A test may have taken away write permission here; without it the entries could not be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline, so "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines.
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

ChildRun::ChildRun(const std::vector<std::string>& words, bool with_input) {
  // A child that has gone makes a failed write here, not the end of the test.
  std::signal(SIGPIPE, SIG_IGN);
  int input_ends[2] = {-1, -1};
  int output_ends[2] = {-1, -1};
  // Close-on-exec leaves the child only the copies made by dup2. If it inherited the write end of
  // its own input, it would never see that input end.
  if ((with_input && ::pipe2(input_ends, O_CLOEXEC) != 0) || ::pipe2(output_ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make a pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (with_input) {
    posix_spawn_file_actions_adddup2(&actions, input_ends[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, output_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output_ends[1], STDERR_FILENO);
  std::vector<char*> arguments;
  for (const std::string& word : words) {
    arguments.push_back(const_cast<char*>(word.c_str()));
  }
  arguments.push_back(nullptr);
  const int error =
      ::posix_spawnp(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ);
  // The parent gives up its write end too, or the reader would never reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(output_ends[1]);
  if (with_input) {
    ::close(input_ends[0]);
    input_ = input_ends[1];
  }
  if (error != 0) {
    ::close(output_ends[0]);
    throw std::runtime_error("cannot start " + words[0]);
  }
  // Started last, since a throw above would destroy a running std::thread and terminate the test.
  // The thread owns the descriptor and closes it.
  reader_ = std::thread([this, descriptor = output_ends[0]] { read_output(descriptor); });
}

ChildRun::~ChildRun() {
  // The join comes after the kill, because the reader ends only once the pipe's write ends are
  // closed.
  close_input();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) {
    reader_.join();
  }
}

void ChildRun::read_output(int descriptor) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    // Locked only for the append, so output() need not wait while read() blocks.
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
}

std::string ChildRun::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

bool ChildRun::said(const std::string& text, std::chrono::milliseconds limit) const {
  // Searches the whole output each time, so text split between two reads is still found.
  return poll_until([&] { return output().find(text) != std::string::npos; }, limit);
}

void ChildRun::write_input(const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t taken = ::write(input_, text.data() + written, text.size() - written);
    if (taken <= 0) {
      throw std::runtime_error("the child does not take its input");
    }
    written += static_cast<std::size_t>(taken);
  }
}

void ChildRun::close_input() {
  if (input_ >= 0) {
    ::close(input_);
    // Makes a second call, such as the destructor's, do nothing.
    input_ = -1;
  }
}

void ChildRun::signal(int number) const {
  // After wait() pid_ is -1, and kill(-1) would signal every process the test may reach.
  if (pid_ > 0) {
    ::kill(pid_, number);
  }
}

std::optional<int> ChildRun::wait(std::chrono::milliseconds limit) {
  int status = 0;
  if (pid_ <= 0 || !poll_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) {
    return std::nullopt;
  }
  // The pid is reaped and may be reused, so nothing may signal it from here on.
  pid_ = -1;
  // All it wrote is read before its end is told: the reader may lag behind a child that ended.
  reader_.join();
  // A child ended by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int free_port() {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which asks the kernel to pick one; getsockname then reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot find a free port");
  }
  ::close(socket);
  return ntohs(address.sin_port);
}

}  // namespace event_outputs_testing
