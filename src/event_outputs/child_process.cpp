#include "event_outputs/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace event_outputs {

namespace {

std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) {
    pointers.push_back(const_cast<char*>(text.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

// The file actions and attributes of every start, freed with it.
class SpawnPlan {
 public:
  explicit SpawnPlan(int input_read_end) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_adddup2(&actions_, input_read_end, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;
  ~SpawnPlan() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

common::Result<ChildProcess> ChildProcess::start(const std::vector<std::string>& words,
                                                 const std::vector<std::string>& environment,
                                                 std::string input) {
  using Started = common::Result<ChildProcess>;
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    return Started::failure(std::strerror(errno));
  }
  pid_t pid = -1;
  int error = 0;
  {
    const SpawnPlan plan(pipe_ends[0]);
    std::vector<char*> arguments = c_strings(words);
    std::vector<char*> variables = c_strings(environment);
    error = ::posix_spawnp(&pid, words.front().c_str(), plan.actions(), plan.attributes(),
                           arguments.data(), variables.data());
  }
  ::close(pipe_ends[0]);
  if (error != 0) {
    ::close(pipe_ends[1]);
    return Started::failure(std::strerror(error));
  }
  // Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
  const int exit_descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (exit_descriptor < 0) {
    error = errno;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(pipe_ends[1]);
    return Started::failure(std::string("cannot watch it: ") + std::strerror(error));
  }
  ::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
  ChildProcess child(pid, exit_descriptor, pipe_ends[1], std::move(input));
  child.write_input();
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exit_descriptor_(std::exchange(other.exit_descriptor_, -1)),
      input_descriptor_(std::exchange(other.input_descriptor_, -1)),
      input_(std::move(other.input_)),
      input_written_(other.input_written_) {}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    signal(SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  close_input();
  if (exit_descriptor_ >= 0) {
    ::close(exit_descriptor_);
  }
}

void ChildProcess::write_input() {
  if (input_descriptor_ < 0) {
    return;
  }
  // A child that closes its input unread must not end this process with SIGPIPE: the signal
  // is held back for this write and taken if it came.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  ssize_t written = 0;
  do {
    written =
        ::write(input_descriptor_, input_.data() + input_written_, input_.size() - input_written_);
  } while (written < 0 && errno == EINTR);
  const int error = written < 0 ? errno : 0;
  if (error == EPIPE) {
    const timespec no_wait{};
    ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (written > 0) {
    input_written_ += static_cast<std::size_t>(written);
  }
  if (input_written_ == input_.size() || (error != 0 && error != EAGAIN)) {
    close_input();
  }
}

void ChildProcess::close_input() {
  if (input_descriptor_ >= 0) {
    ::close(input_descriptor_);
    input_descriptor_ = -1;
  }
}

std::optional<int> ChildProcess::reap() {
  if (pid_ <= 0) {
    return std::nullopt;
  }
  int status = 0;
  const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
  if (ended == 0) {
    return std::nullopt;
  }
  // ECHILD: SIGCHLD is ignored and the system reaped it; how it ended is not known.
  pid_ = -1;
  return ended < 0 ? 0 : status;
}

// The child leads its group; a child that left its group still gets the signal itself.
void ChildProcess::signal(int number) const {
  if (pid_ > 0) {
    ::kill(-pid_, number);
    ::kill(pid_, number);
  }
}

std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    const char* name = ::sigabbrev_np(number);
    return "killed by " + (name != nullptr ? "SIG" + std::string(name) : std::to_string(number)) +
           " (" + ::strsignal(number) + ")";
  }
  return "ended with wait status " + std::to_string(status);
}

}  // namespace event_outputs
