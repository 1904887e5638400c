#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/result.h"
#include "kernels/kernel_types.h"

namespace pattern_tools {

// A pattern file as Quorvel records one: this 44-byte WAV header (PCM, mono, 6144 Hz, 8 bits,
// 18,432 data bytes), then the samples. Quorvel recognises its own by their size alone.
inline constexpr std::size_t PatternHeaderBytes = 44;
inline constexpr std::size_t PatternFileBytes = PatternHeaderBytes + kernels::BlockSamples;
inline constexpr std::array<std::uint8_t, PatternHeaderBytes> PatternHeader{
    'R',  'I',  'F',  'F',  0x24, 0x48, 0x00, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
    ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x18,
    0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 'd',  'a',  't',  'a',  0x00, 0x48, 0x00, 0x00};

// Writes the header and `samples` to a new file beside `path`, then puts it at `path`: over an
// existing file only with `replace`, and never a half-written one. Empty when done; otherwise
// the one-line reason, with nothing left behind.
std::string write_pattern_file(const std::string& path, const kernels::PatternSamples& samples,
                               bool replace);

}  // namespace pattern_tools
