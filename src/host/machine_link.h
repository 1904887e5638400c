#pragma once

#include <utility>

#include "host/frontend_link.h"
#include "pc/machine.h"

namespace host {

// A front end's view of a machine running on its own thread.
class MachineLink final : public FrontendLink {
 public:
  explicit MachineLink(pc::Machine& machine) : machine_(machine) {}

  void send_scan_code(std::uint8_t code) override { machine_.push_scan_code(code); }
  void power_off() override { machine_.power_off(); }
  bool machine_stopped() const override { return machine_.stopped(); }
  pc::ScreenSnapshot screen() const override { return machine_.screen(); }
  void wait_for_change(std::uint64_t generation, std::stop_token stop) override {
    machine_.wait_for_screen_change(generation, std::move(stop));
  }

 private:
  pc::Machine& machine_;
};

}  // namespace host
