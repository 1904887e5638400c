#include "support/stream_server.h"

#include <cstdlib>

namespace testing_support {

namespace {

// The script and the servers it starts in a group of their own, ended together; what they say
// on standard error shows in the test's output.
constexpr ChildOptions ServerOptions = {
    .with_input = true, .errors_to_output = false, .own_process_group = true};

}  // namespace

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
  std::unique_ptr<StreamServer> server(
      new StreamServer(std::make_unique<ChildProcess>(arguments, ServerOptions)));
  auto url = server->script_->next_line();
  auto control = server->script_->next_line();
  if (!url || !control) {
    if (server->script_->finish() == 77) {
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

std::unique_ptr<WebServer> WebServer::start(const std::string& directory) {
  if (!have_programs({"python3"})) {
    return nullptr;
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int port = free_port();
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"python3", "-m", "http.server", "--bind", "127.0.0.1",
                                 "--directory", directory, std::to_string(port)},
        ServerOptions);
    // Another program can take the port first: then this server ends, and another port is tried.
    if (poll_until([&] { return port_answers(port) || server->wait(0ms); }, 30s) &&
        !server->wait(0ms)) {
      return std::unique_ptr<WebServer>(
          new WebServer(std::move(server), "http://127.0.0.1:" + std::to_string(port) + "/"));
    }
  }
  return nullptr;
}

}  // namespace testing_support
