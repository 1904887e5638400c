/*
 * Holds the flags register and answers identification requests from the host's CPUID instruction,
 * filtered by the configuration given at construction. Builds for hosts without that instruction
 * report neither identification nor MMX.
 */
#include "pc/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QUORVEL_HOST_HAS_CPUID 1
#endif

namespace pc {

namespace {

CpuidResult host_identify(std::uint32_t function) {
  CpuidResult result;
#ifdef QUORVEL_HOST_HAS_CPUID
  // When the host does not support the function, this call leaves the four outputs untouched.
  __get_cpuid(function, &result.eax, &result.ebx, &result.ecx, &result.edx);
#else
  (void)function;
#endif
  return result;
}

}  // namespace

Cpu::Config Cpu::host_config(bool allow_mmx) {
#ifdef QUORVEL_HOST_HAS_CPUID
  const bool host_mmx = (host_identify(1).edx & MmxFeature) != 0;
  return Config{true, allow_mmx && host_mmx};
#else
  (void)allow_mmx;
  return Config{false, false};
#endif
}

Cpu::Cpu(Config config) : config_(config) {}

void Cpu::set_interrupts_enabled(bool enabled) {
  flags_ = enabled ? (flags_ | InterruptFlag) : (flags_ & ~InterruptFlag);
}

void Cpu::write_flags(std::uint32_t value) {
  // Bits outside this mask keep their old value, so without identification a flipped bit 21 reads
  // back unchanged.
  std::uint32_t writable = InterruptFlag;
  if (config_.identification) {
    writable |= IdFlag;
  }
  flags_ = (flags_ & ~writable) | (value & writable);
}

CpuidResult Cpu::identify(std::uint32_t function) const {
  if (!config_.identification) {
    return {};
  }
  CpuidResult result = host_identify(function);
  // The configuration wins over the host here: MMX can be hidden but not added.
  if (function == 1 && !config_.mmx) {
    result.edx &= ~MmxFeature;
  }
  return result;
}

}  // namespace pc
