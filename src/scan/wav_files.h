#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "kernels/kernel_types.h"

namespace scan {

// A pattern file is recognised by its size alone, as Quorvel recognises its own: exactly 18,476
// bytes, whose samples are the 18,432 bytes from offset 44. The header is not examined.
inline constexpr std::size_t PatternHeaderBytes = 44;
inline constexpr std::size_t PatternFileBytes = PatternHeaderBytes + kernels::BlockSamples;

common::Result<kernels::PatternSamples> read_pattern_file(const std::string& path);

// The samples of a WAV recording in the one form that can be searched so far: PCM, one channel,
// 8-bit unsigned, 6144 Hz.
common::Result<std::vector<std::uint8_t>> read_recording(const std::string& path);

// The same from the file's bytes; `name` is what error messages call the file.
common::Result<std::vector<std::uint8_t>> recording_samples(std::span<const std::uint8_t> file,
                                                            const std::string& name);

}  // namespace scan
