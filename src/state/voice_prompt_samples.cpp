#include "state/voice_prompt_samples.h"

#include <cstdint>
#include <cstring>

namespace state {

namespace {

// Generated from voice_prompt.u8 when the build is configured.
constexpr std::array<std::uint8_t, VoicePromptSamples> VoicePrompt{
#include "voice_prompt_samples.inc"
};

}  // namespace

std::array<kernels::PatternSamples, 2> voice_prompt_buffers() {
  std::array<kernels::PatternSamples, 2> buffers;
  static_assert(sizeof(buffers) == sizeof(VoicePrompt));
  std::memcpy(buffers.data(), VoicePrompt.data(), sizeof(buffers));
  return buffers;
}

}  // namespace state
