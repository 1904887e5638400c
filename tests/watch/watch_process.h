#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace watch_testing {

using namespace std::chrono_literals;

// quorvel-watch run as a child with `arguments` in `directory`: its standard input a pipe the
// test writes (or /dev/null), its standard output and error read line by line as they come.
// Killed if still running when destroyed.
class WatchProcess {
 public:
  WatchProcess(const std::string& directory, const std::vector<std::string>& arguments,
               bool with_input = false);
  ~WatchProcess();
  WatchProcess(const WatchProcess&) = delete;
  WatchProcess& operator=(const WatchProcess&) = delete;

  // Writes all of `bytes` into its standard input; false when it no longer reads.
  bool write_input(const std::vector<std::uint8_t>& bytes);
  void close_input();
  void signal(int number) const;

  // Waits up to `limit` for a line of standard output for which `wanted` holds, taking it and
  // every line before it; the line, or none.
  std::optional<std::string> next_event(const std::function<bool(const std::string&)>& wanted,
                                        std::chrono::milliseconds limit = 30s);
  // Every line of standard output so far (taken or not).
  std::vector<std::string> events() const;
  std::string errors() const;
  // Waits up to `limit` for standard error to hold `text`.
  bool wait_for_error(const std::string& text, std::chrono::milliseconds limit = 30s);
  // Waits up to `limit` for the program to end; its exit status, none if it had not ended. Once
  // told, events() and errors() hold all it wrote.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit = 30s);

 private:
  void read_lines(int descriptor, std::vector<std::string>& lines);

  pid_t pid_ = -1;
  int input_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> out_;
  std::vector<std::string> err_;
  std::size_t taken_ = 0;
  std::thread out_reader_;
  std::thread err_reader_;
};

// An event line parsed; a line that is not JSON throws, which fails the test.
nlohmann::json event_of(const std::string& line);
// Whether an event line is of `type` (and, when given, of `pattern_name`).
bool is_event(const std::string& line, const std::string& type,
              const std::string& pattern_name = "");
// An event line's member `key` as a number; none when it has no such member.
std::optional<double> number_in(const std::string& line, const std::string& key);

}  // namespace watch_testing
