#pragma once

#include <cstdint>
#include <stop_token>

#include "pc/screen_snapshot.h"

namespace host {

// What a front end sees of a running machine. Every call is safe from the front end's thread.
class FrontendLink {
 public:
  virtual ~FrontendLink() = default;

  // A set-1 scan code (make or break; 0xE0 prefixes are sent as codes of their own).
  virtual void send_scan_code(std::uint8_t code) = 0;
  // Ends the machine at its next safe point; the program never sees it.
  virtual void power_off() = 0;
  virtual bool machine_stopped() const = 0;
  virtual pc::ScreenSnapshot screen() const = 0;
  // Returns when the screen has a generation other than `generation`, the machine has stopped,
  // or `stop` is requested.
  virtual void wait_for_change(std::uint64_t generation, std::stop_token stop) = 0;
};

}  // namespace host
