#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel_testing {

// A child process started without a shell, its standard input a pipe that this side holds and
// its standard output a pipe that this side reads; killed and reaped when destroyed.
class ChildProcess {
 public:
  // None when it cannot be started.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of its standard output, without the newline; none at its end.
  std::optional<std::string> read_line();
  // Closes its standard input (a child waiting on it ends) and waits for it: its exit status.
  int finish();
  // Whether it has ended (without waiting for it).
  bool ended();

 private:
  ChildProcess(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
  pid_t pid_;
  int input_;
  int output_;
  std::string buffered_;
  std::optional<int> status_;
};

// Whether every program is on the PATH.
bool have_programs(const std::vector<std::string>& programs);
// Runs a program to its end, without a shell; its exit status, -1 when it cannot run.
int run_program(const std::vector<std::string>& arguments);

// scripts/stream-server around a sound file: a private Icecast server streaming it in real time
// for as long as this object lives.
class StreamServer {
 public:
  // `format` mp3, aac, ogg or opus; `title` the stream's first title, none if empty. None when
  // icecast2, ffmpeg or curl is missing (the test should skip), else a failure of the test.
  static std::unique_ptr<StreamServer> start(const std::string& sound, const std::string& format,
                                             const std::string& title = "");
  ~StreamServer();

  const std::string& url() const { return url_; }
  // The stream's control: {"title", TEXT}, {"pause"}, {"resume"}, {"stop"}, {"start"}.
  bool control(const std::vector<std::string>& arguments) const;

 private:
  explicit StreamServer(std::unique_ptr<ChildProcess> script) : script_(std::move(script)) {}
  std::unique_ptr<ChildProcess> script_;
  std::string url_;
  std::string control_;
};

// python3's http.server serving a directory on a private port of 127.0.0.1 (an HLS playlist
// and its segments), until destroyed. None when python3 is missing.
class WebServer {
 public:
  static std::unique_ptr<WebServer> start(const std::string& directory);
  const std::string& url() const { return url_; }  // "http://127.0.0.1:PORT/"

 private:
  WebServer(std::unique_ptr<ChildProcess> server, std::string url)
      : server_(std::move(server)), url_(std::move(url)) {}
  std::unique_ptr<ChildProcess> server_;
  std::string url_;
};

// A port of 127.0.0.1 that nothing listens on at the moment.
int unused_port();
// Whether something accepts connections on the port of 127.0.0.1.
bool port_answers(int port);

}  // namespace quorvel_testing
