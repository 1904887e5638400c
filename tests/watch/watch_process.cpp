/*
 * Runs the watch program as a child process with its standard streams redirected, and lets a test
 * wait for what it prints. Two threads split standard output and standard error into lines, stored
 * under one mutex, and wake the waiting calls. Waiting for an event moves a position forward
 * through the output, while the calls that return all lines leave it alone. Once the exit has been
 * waited for, both threads are joined and the stored lines are complete.
 */
#include "watch_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace watch_testing {

WatchProcess::WatchProcess(const std::string& directory, const std::vector<std::string>& arguments,
                           bool with_input) {
  int input[2] = {-1, -1};
  int output[2];
  int error[2];
  // O_CLOEXEC closes these descriptors at execv, while the copies dup2 makes stay open. Otherwise
  // the child would hold the write end of its own input and never see it end.
  if ((with_input && pipe2(input, O_CLOEXEC) != 0) || pipe2(output, O_CLOEXEC) != 0 ||
      pipe2(error, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipes");
  }
  std::vector<std::string> words = {QUORVEL_WATCH_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into words, which must not change from here on; execv needs the closing
  // null.
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    const int in = with_input ? input[0] : open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(error[1], STDERR_FILENO);
    // A failed start shows as exit status 127. _exit leaves out the exit handlers and buffered
    // output copied from the test by fork.
    if (chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    // The plans measured once are kept beside the test's files.
    setenv("XDG_CACHE_HOME", directory.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (with_input) {
    close(input[0]);
    input_ = input[1];
  }
  // While the parent held these write ends, the readers would never reach end of file and joining
  // them would hang.
  close(output[1]);
  close(error[1]);
  out_reader_ = std::thread([this, descriptor = output[0]] { read_lines(descriptor, out_); });
  err_reader_ = std::thread([this, descriptor = error[0]] { read_lines(descriptor, err_); });
}

WatchProcess::~WatchProcess() {
  close_input();
  // After wait_for_exit pid_ is -1, which kill would take as every process it may signal. The
  // child is killed before the joins because the readers end only when its output closes.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (std::thread* reader : {&out_reader_, &err_reader_}) {
    if (reader->joinable()) {
      reader->join();
    }
  }
}

void WatchProcess::read_lines(int descriptor, std::vector<std::string>& lines) {
  std::string partial;
  char buffer[4096];
  while (true) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    // A line may be split over two reads: after "ab\ncd", "ab" is stored and "cd" waits for its
    // newline.
    partial.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
      {
        const std::lock_guard lock(mutex_);
        lines.push_back(partial.substr(0, end));
      }
      arrived_.notify_all();
      partial.erase(0, end + 1);
    }
  }
  close(descriptor);
}

bool WatchProcess::write_input(const std::vector<std::uint8_t>& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t done = write(input_, bytes.data() + written, bytes.size() - written);
    if (done <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(done);
  }
  return true;
}

void WatchProcess::close_input() {
  if (input_ >= 0) {
    close(input_);
    input_ = -1;
  }
}

void WatchProcess::signal(int number) const {
  kill(pid_, number);
}

std::optional<std::string> WatchProcess::next_event(
    const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<std::string> found;
  // Lines passed over are not offered again, even when the wait times out. The predicate runs with
  // the mutex held, so it must not call events() or errors().
  arrived_.wait_for(lock, limit, [&] {
    for (; taken_ < out_.size(); ++taken_) {
      if (wanted(out_[taken_])) {
        found = out_[taken_++];
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<std::string> WatchProcess::events() const {
  const std::lock_guard lock(mutex_);
  return out_;
}

std::string WatchProcess::errors() const {
  const std::lock_guard lock(mutex_);
  std::string text;
  for (const std::string& line : err_) {
    text += line + '\n';
  }
  return text;
}

bool WatchProcess::wait_for_error(const std::string& text, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Searches from the first line each time, so text that came before the call counts too.
  return arrived_.wait_for(lock, limit, [&] {
    for (const std::string& line : err_) {
      if (line.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  });
}

std::optional<int> WatchProcess::wait_for_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  if (pid_ <= 0) {
    return std::nullopt;  // its end was told already
  }
  // At a timeout pid_ is kept, so the caller can wait again and the destructor still ends the
  // child.
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(5ms);
  }
  pid_ = -1;
  // All it wrote is read before its end is told: the readers may lag behind a process that ended.
  out_reader_.join();
  err_reader_.join();
  // Death by a signal is told as 128 plus its number: SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

nlohmann::json event_of(const std::string& line) {
  return nlohmann::json::parse(line);
}

bool is_event(const std::string& line, const std::string& type, const std::string& pattern_name) {
  const nlohmann::json event = event_of(line);
  return event.value("type", "") == type &&
         (pattern_name.empty() || event.value("pattern_name", "") == pattern_name);
}

std::optional<double> number_in(const std::string& line, const std::string& key) {
  const nlohmann::json event = event_of(line);
  if (!event.contains(key)) {
    return std::nullopt;
  }
  return event.at(key).get<double>();
}

}  // namespace watch_testing
