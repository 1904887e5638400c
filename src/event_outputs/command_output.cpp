#include "event_outputs/command_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <utility>

#include "event_outputs/child_process.h"

extern char** environ;  // NOLINT(readability-identifier-naming): the C library's name

namespace event_outputs {

namespace {

using Clock = std::chrono::steady_clock;

// From SIGTERM at the time limit to SIGKILL: room for a command to tidy up.
constexpr std::chrono::seconds StopGrace{2};

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto milliseconds = duration.count();
  std::string text = std::to_string(milliseconds / 1000);
  if (const auto fraction = milliseconds % 1000; fraction != 0) {
    std::string digits = std::to_string(1000 + fraction).substr(1);
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  return text + " s";
}

bool is_variable_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Done when `path` can be run; else why not.
common::Result<void> runnable(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return common::Failure{std::strerror(errno)};
  }
  if (!S_ISREG(status.st_mode)) {
    return common::Failure{"it is not a regular file"};
  }
  if (::access(path.c_str(), X_OK) != 0) {
    return common::Failure{std::strerror(errno)};
  }
  return {};
}

// The same search as posix_spawnp's, so that a command refused here would not start there.
common::Result<void> check_program(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    if (const auto found = runnable(program); !found) {
      return common::Failure{"the command " + program + " cannot be run: " + found.error()};
    }
    return {};
  }
  const char* search = std::getenv("PATH");
  std::string_view directories = search != nullptr ? search : "/bin:/usr/bin";
  for (;;) {
    const std::size_t colon = directories.find(':');
    std::string directory(directories.substr(0, colon));
    if (runnable((directory.empty() ? "." : directory) + "/" + program)) {
      return {};
    }
    if (colon == std::string_view::npos) {
      return common::Failure{"the command " + program + " is not found in PATH"};
    }
    directories.remove_prefix(colon + 1);
  }
}

std::string event_label(const std::string& program, const Event& event) {
  return "command " + program + " for the " + event.type + " event of " + event.source +
         (event.pattern.empty() ? "" : " (" + event.pattern + ")");
}

int milliseconds_until(Clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60 * 60 * 1000));
}

}  // namespace

struct CommandOutput::Run {
  ChildProcess child;
  std::string label;
  Clock::time_point limit_at;
  std::optional<Clock::time_point> kill_at;  // set when the time limit sent SIGTERM
  bool killed = false;                       // SIGKILL sent after the grace
};

common::Result<std::unique_ptr<CommandOutput>> CommandOutput::create(CommandSettings settings,
                                                                     Log log) {
  using Created = common::Result<std::unique_ptr<CommandOutput>>;
  if (settings.words.empty()) {
    return Created::failure("the command is empty");
  }
  if (settings.concurrency == 0) {
    return Created::failure("the commands run at once must be at least 1");
  }
  if (settings.time_limit <= std::chrono::milliseconds::zero()) {
    return Created::failure("the command's time limit must be more than 0 s");
  }
  if (settings.queue_capacity == 0) {
    return Created::failure("the command's queue must hold at least one event");
  }
  if (auto found = check_program(settings.words.front()); !found) {
    return found.failure();
  }
  std::vector<std::string> environment;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    environment.emplace_back(*variable);
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    return Created::failure(std::string("cannot make an eventfd: ") + std::strerror(errno));
  }
  return std::unique_ptr<CommandOutput>(
      new CommandOutput(std::move(settings), std::move(environment), wake, std::move(log)));
}

CommandOutput::CommandOutput(CommandSettings settings, std::vector<std::string> environment,
                             int wake, Log log)
    : settings_(std::move(settings)),
      environment_(std::move(environment)),
      wake_(wake),
      log_(std::move(log)),
      drops_("command " + settings_.words.front(), settings_.queue_capacity, false),
      runner_([this] { run(); }) {}

CommandOutput::~CommandOutput() {
  if (runner_.joinable()) {
    finish(Clock::now());
  }
  ::close(wake_);
}

void CommandOutput::send(const Event& event) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    if (queue_.size() >= settings_.queue_capacity) {
      if (std::string note = drops_.dropped(); !note.empty()) {
        notes_.push_back(std::move(note));
      }
    } else {
      if (std::string note = drops_.settled(); !note.empty()) {
        notes_.push_back(std::move(note));
      }
      queue_.push_back(event);
    }
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t woken = ::write(wake_, &one, sizeof one);
}

void CommandOutput::finish(Clock::time_point deadline) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    stopping_ = true;
    deadline_ = deadline;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t woken = ::write(wake_, &one, sizeof one);
  runner_.join();
}

void CommandOutput::run() {
  std::list<Run> runs;
  std::vector<std::string> notes;
  for (;;) {
    start_queued(runs, notes);
    log_all(notes);
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && ((runs.empty() && queue_.empty()) || Clock::now() >= deadline_)) {
        break;
      }
    }
    watch(runs, notes);
    log_all(notes);
  }
  const std::string& program = settings_.words.front();
  if (!runs.empty()) {
    notes.push_back("command " + program + ": " + std::to_string(runs.size()) +
                    (runs.size() == 1 ? " run was" : " runs were") +
                    " still going at the end and killed");
    runs.clear();
  }
  {
    std::lock_guard lock(mutex_);
    notes.insert(notes.end(), notes_.begin(), notes_.end());
    if (std::string note = drops_.settled(); !note.empty()) {
      notes.push_back(std::move(note));
    }
    if (!queue_.empty()) {
      notes.push_back("command " + program + ": " + std::to_string(queue_.size()) +
                      (queue_.size() == 1 ? " event was" : " events were") + " not run by the end");
    }
  }
  log_all(notes);
}

void CommandOutput::start_queued(std::list<Run>& runs, std::vector<std::string>& notes) {
  for (;;) {
    Event event;
    {
      std::lock_guard lock(mutex_);
      notes.insert(notes.end(), notes_.begin(), notes_.end());
      notes_.clear();
      if (runs.size() >= settings_.concurrency || queue_.empty() ||
          (stopping_ && Clock::now() >= deadline_)) {
        return;
      }
      event = std::move(queue_.front());
      queue_.pop_front();
    }
    std::string label = event_label(settings_.words.front(), event);
    auto child = ChildProcess::start(settings_.words, environment_for(event), event.json + '\n');
    if (!child) {
      notes.push_back(label + ": cannot start: " + child.error());
      continue;
    }
    runs.push_back(Run{std::move(child.value()), std::move(label),
                       Clock::now() + settings_.time_limit, std::nullopt, false});
  }
}

// Waits once for a run to end, its input to take more, an event, or a time to come, and
// deals with what came.
void CommandOutput::watch(std::list<Run>& runs, std::vector<std::string>& notes) {
  std::vector<pollfd> watched{{wake_, POLLIN, 0}};
  std::optional<Clock::time_point> next;
  const auto earliest = [&next](Clock::time_point when) {
    next = next ? std::min(*next, when) : when;
  };
  for (const Run& run : runs) {
    watched.push_back({run.child.exit_descriptor(), POLLIN, 0});
    watched.push_back({run.child.input_descriptor(), POLLOUT, 0});
    if (!run.kill_at) {
      earliest(run.limit_at);
    } else if (!run.killed) {
      earliest(*run.kill_at);
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      earliest(deadline_);
    }
  }
  ::poll(watched.data(), watched.size(), next ? milliseconds_until(*next) : -1);
  if (watched[0].revents != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = ::read(wake_, &count, sizeof count);
  }
  const auto now = Clock::now();
  std::size_t index = 1;
  for (auto run = runs.begin(); run != runs.end(); index += 2) {
    if (watched[index + 1].revents != 0) {
      run->child.write_input();
    }
    const std::optional<int> status =
        watched[index].revents != 0 ? run->child.reap() : std::nullopt;
    if (status) {
      if (run->kill_at) {
        notes.push_back(run->label + ": stopped at its time limit of " +
                        seconds_text(settings_.time_limit) +
                        (run->killed ? " (killed: it did not end on SIGTERM)" : ""));
      } else if (*status != 0) {
        notes.push_back(run->label + ": " + describe_wait_status(*status));
      }
      run = runs.erase(run);
      continue;
    }
    if (!run->kill_at && now >= run->limit_at) {
      run->child.signal(SIGTERM);
      run->kill_at = now + StopGrace;
    } else if (run->kill_at && !run->killed && now >= *run->kill_at) {
      run->child.signal(SIGKILL);
      run->killed = true;
    }
    ++run;
  }
}

std::vector<std::string> CommandOutput::environment_for(const Event& event) const {
  std::vector<std::string> environment;
  environment.reserve(environment_.size() + event.environment.size());
  for (const std::string& variable : environment_) {
    const std::string_view name = std::string_view(variable).substr(0, variable.find('='));
    const bool replaced = std::any_of(
        event.environment.begin(), event.environment.end(),
        [name](const auto& pair) { return pair.first == name && is_variable_name(name); });
    if (!replaced) {
      environment.push_back(variable);
    }
  }
  for (const auto& [name, value] : event.environment) {
    if (is_variable_name(name)) {
      environment.push_back(name + "=" + value);
    }
  }
  return environment;
}

void CommandOutput::log_all(std::vector<std::string>& notes) {
  for (std::string& note : notes) {
    log_(std::move(note));
  }
  notes.clear();
}

}  // namespace event_outputs
