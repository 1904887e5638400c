#pragma once

#include <cstdint>

#include "pc/service_types.h"

namespace pc {

// The processor as the program sees it: the flags register (interrupt flag, ID flag) and the
// identification instruction. The program itself is native code; only what it asks of the
// processor by name is modelled.
class Cpu {
 public:
  static constexpr std::uint32_t InterruptFlag = 1U << 9;
  static constexpr std::uint32_t IdFlag = 1U << 21;
  static constexpr std::uint32_t MmxFeature = 1U << 23;  // identification function 1, EDX

  struct Config {
    bool identification = true;  // the ID flag can be flipped and the instruction exists
    bool mmx = true;             // reported when the host processor has it
  };

  // What the host processor offers: identification where the host has the instruction.
  static Config host_config(bool allow_mmx);

  explicit Cpu(Config config);

  bool interrupts_enabled() const { return (flags_ & InterruptFlag) != 0; }
  void set_interrupts_enabled(bool enabled);

  std::uint32_t flags() const { return flags_; }
  // The ID flag only takes a write on a processor with identification.
  void write_flags(std::uint32_t value);

  CpuidResult identify(std::uint32_t function) const;

 private:
  Config config_;
  std::uint32_t flags_ = InterruptFlag;
};

}  // namespace pc
