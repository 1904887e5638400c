#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "event_outputs/event_output.h"

namespace watch {

// Every event in the order told, whatever thread tells it: a JSON line on standard output,
// flushed at once, and then to each output.
class EventStream final : public event_outputs::EventOutput {
 public:
  using Log = std::function<void(const std::string&)>;

  EventStream(std::FILE* out, std::vector<std::unique_ptr<event_outputs::EventOutput>> outputs,
              Log log)
      : out_(out), outputs_(std::move(outputs)), log_(std::move(log)) {}

  void send(const event_outputs::Event& event) override;
  void finish(std::chrono::steady_clock::time_point deadline) override;

 private:
  std::mutex mutex_;
  std::FILE* out_;
  std::vector<std::unique_ptr<event_outputs::EventOutput>> outputs_;
  Log log_;
  bool out_failed_ = false;  // told once
};

}  // namespace watch
