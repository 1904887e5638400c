#pragma once

#include <array>
#include <cstddef>

#include "kernels/kernel_types.h"

namespace state {

inline constexpr std::size_t VoicePromptSamples = 2 * kernels::BlockSamples;

// "Press any key, please.": 6 s of unsigned 8-bit mono at 6144 Hz, padded with silence, in the
// form the two sample buffers hold it at load. Made once by scripts/make-voice-prompt.
std::array<kernels::PatternSamples, 2> voice_prompt_buffers();

}  // namespace state
