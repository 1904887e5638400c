#include "event_outputs/mqtt_credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace event_outputs {

namespace {

constexpr off_t MaxFileBytes = 64 * 1024;

}  // namespace

common::Result<MqttCredentials> read_mqtt_credentials(const std::string& path) {
  using Read = common::Result<MqttCredentials>;
  const std::string name = "the MQTT credentials file " + path;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    return Read::failure("cannot open " + name + ": " + std::strerror(errno));
  }
  struct stat status {};
  std::string text;
  std::string problem;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    problem = name + " is not a regular file";
  } else if ((status.st_mode & S_IRWXO) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    problem =
        name + " may be read or changed by other users (mode " + mode + "): chmod o-rwx " + path;
  } else if (status.st_size > MaxFileBytes) {
    problem = name + " is larger than 64 KiB";
  } else {
    text.resize(static_cast<std::size_t>(status.st_size));
    const ssize_t got = ::read(descriptor, text.data(), text.size());
    if (got < 0) {
      problem = "cannot read " + name + ": " + std::strerror(errno);
    }
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  if (!problem.empty()) {
    return Read::failure(problem);
  }

  MqttCredentials credentials;
  bool has_user = false;
  std::size_t line_number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (line.substr(0, 5) == "user=") {
      credentials.user = line.substr(5);
      has_user = true;
    } else if (line.substr(0, 9) == "password=") {
      credentials.password = line.substr(9);
    } else {
      // The line itself may be a password written without its key: never repeated.
      return Read::failure(name + ", line " + std::to_string(line_number) +
                           ": neither user=NAME nor password=SECRET");
    }
  }
  if (!has_user || credentials.user.empty()) {
    return Read::failure(name + " names no user (a line user=NAME)");
  }
  return credentials;
}

}  // namespace event_outputs
