#include "support/stream_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace quorvel_testing {

namespace {

std::vector<char*> argv_of(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& arguments) {
  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) {
    return nullptr;
  }
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  // Its own process group, so that killing it takes whatever it started along.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  std::vector<char*> argv = argv_of(arguments);
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(output[1]);
  if (spawned != 0) {
    ::close(input[1]);
    ::close(output[0]);
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, input[1], output[0]));
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    ::kill(-pid_, SIGTERM);
    finish();
  }
  ::close(output_);
}

std::optional<std::string> ChildProcess::read_line() {
  while (true) {
    const std::size_t newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    char chunk[512];
    const ssize_t got = ::read(output_, chunk, sizeof chunk);
    if (got <= 0) {
      return std::nullopt;
    }
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

int ChildProcess::finish() {
  if (!status_) {
    if (input_ >= 0) {
      ::close(input_);
      input_ = -1;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return *status_;
}

bool ChildProcess::ended() {
  if (status_) {
    return true;
  }
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) {
    return false;
  }
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool have_programs(const std::vector<std::string>& programs) {
  const char* path = std::getenv("PATH");
  for (const std::string& program : programs) {
    bool found = false;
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

int run_program(const std::vector<std::string>& arguments) {
  auto child = ChildProcess::start(arguments);
  return child ? child->finish() : -1;
}

std::unique_ptr<StreamServer> StreamServer::start(const std::string& sound,
                                                  const std::string& format,
                                                  const std::string& title) {
  if (!have_programs({"icecast2", "ffmpeg", "ffprobe", "curl"})) {
    return nullptr;
  }
  std::vector<std::string> arguments = {QUORVEL_SOURCE_DIR "/scripts/stream-server",
                                        "--format=" + format};
  if (!title.empty()) {
    arguments.push_back("--title=" + title);
  }
  // The command says where the stream is, then waits for its standard input to close.
  arguments.insert(arguments.end(),
                   {sound, "sh", "-c",
                    "printf '%s\\n%s\\n' \"$QUORVEL_STREAM_URL\" \"$QUORVEL_STREAM_CONTROL\"; "
                    "exec cat >/dev/null"});
  auto script = ChildProcess::start(arguments);
  if (!script) {
    return nullptr;
  }
  std::unique_ptr<StreamServer> server(new StreamServer(std::move(script)));
  auto url = server->script_->read_line();
  auto control = server->script_->read_line();
  if (!url || !control) {
    const int status = server->script_->finish();
    if (status == 77) {
      return nullptr;
    }
    std::abort();  // the script said why on standard error
  }
  server->url_ = *url;
  server->control_ = *control;
  return server;
}

StreamServer::~StreamServer() {
  script_->finish();
}

bool StreamServer::control(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {control_};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program(command) == 0;
}

int unused_port() {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> ports(20'000, 59'999);
  while (true) {
    const int port = ports(random);
    if (!port_answers(port)) {
      return port;
    }
  }
}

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

std::unique_ptr<WebServer> WebServer::start(const std::string& directory) {
  if (!have_programs({"python3"})) {
    return nullptr;
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int port = unused_port();
    auto server = ChildProcess::start({"python3", "-m", "http.server", "--bind", "127.0.0.1",
                                       "--directory", directory, std::to_string(port)});
    if (!server) {
      return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !server->ended()) {
      if (port_answers(port)) {
        return std::unique_ptr<WebServer>(
            new WebServer(std::move(server), "http://127.0.0.1:" + std::to_string(port) + "/"));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return nullptr;
}

}  // namespace quorvel_testing
