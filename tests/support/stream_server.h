#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace testing_support {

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

}  // namespace testing_support
