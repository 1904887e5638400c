// An output in a process of its own, for the tests that need a second writer, a file-size limit
// or a publisher to kill:
//
//   event_outputs_probe events FILE [--file-size-limit=BYTES] [--deadline=SECONDS]
//   event_outputs_probe mqtt URL [--spool=FILE] [--credentials=FILE] [--ca=FILE]
//                                [--deadline=SECONDS]
//
// Each line of standard input is an event, SOURCE<tab>PATTERN<tab>JSON; the line "!unlimit"
// lifts the file-size limit. At the end of the input the output is finished (within 10 s or the
// deadline given), "finished" is printed and the probe exits. The output's log lines go to standard
// error.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "event_outputs/events_file.h"
#include "event_outputs/mqtt_output.h"

namespace {

void log_line(std::string line) {
  line += '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

std::string option_value(int argc, char** argv, const std::string& name) {
  const std::string start = "--" + name + "=";
  for (int index = 3; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument.rfind(start, 0) == 0) {
      return argument.substr(start.size());
    }
  }
  return {};
}

void set_file_size_limit(rlim_t bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

std::unique_ptr<event_outputs::EventOutput> make_output(int argc, char** argv) {
  const std::string kind = argv[1];
  if (kind == "events") {
    if (const std::string limit = option_value(argc, argv, "file-size-limit"); !limit.empty()) {
      set_file_size_limit(std::stoul(limit));
    }
    auto file = event_outputs::EventsFile::create(argv[2], log_line);
    if (!file) {
      log_line(file.error());
      return nullptr;
    }
    return std::move(file.value());
  }
  auto address = event_outputs::parse_mqtt_url(argv[2]);
  if (!address) {
    log_line(address.error());
    return nullptr;
  }
  event_outputs::MqttSettings settings;
  settings.address = address.value();
  settings.spool_file = option_value(argc, argv, "spool");
  settings.credentials_file = option_value(argc, argv, "credentials");
  settings.ca_file = option_value(argc, argv, "ca");
  auto mqtt = event_outputs::MqttOutput::create(settings, log_line);
  if (!mqtt) {
    log_line(mqtt.error());
    return nullptr;
  }
  return std::move(mqtt.value());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    log_line("usage: event_outputs_probe events|mqtt TARGET [OPTION]...");
    return 2;
  }
  std::unique_ptr<event_outputs::EventOutput> output = make_output(argc, argv);
  if (!output) {
    return 2;
  }
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "!unlimit") {
      set_file_size_limit(RLIM_INFINITY);
      continue;
    }
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    event_outputs::Event event;
    event.type = "detection";
    event.source = line.substr(0, first);
    event.pattern = line.substr(first + 1, second - first - 1);
    event.json = line.substr(second + 1);
    output->send(event);
  }
  const std::string deadline = option_value(argc, argv, "deadline");
  output->finish(std::chrono::steady_clock::now() +
                 std::chrono::seconds(deadline.empty() ? 10 : std::stoi(deadline)));
  std::cout << "finished" << std::endl;
  return 0;
}
