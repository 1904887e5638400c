#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "common/placed_file.h"
#include "common/result.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// A pattern file is recognised by its size alone, as Quorvel recognises its own: exactly 18,476
// bytes, whose samples are the 18,432 bytes from offset 44. The header is not examined.
inline constexpr std::size_t PatternHeaderBytes = 44;
inline constexpr std::size_t PatternFileBytes = PatternHeaderBytes + kernels::BlockSamples;
// The header Quorvel records a pattern with: PCM, mono, 6144 Hz, 8 bits, 18,432 data bytes.
inline constexpr std::array<std::uint8_t, PatternHeaderBytes> PatternHeader{
    'R',  'I',  'F',  'F',  0x24, 0x48, 0x00, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
    ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x18,
    0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 'd',  'a',  't',  'a',  0x00, 0x48, 0x00, 0x00};

// A FIFO is read once a writer has written to it within `writer_wait`, and refused otherwise.
common::Result<kernels::PatternSamples> read_pattern_file(
    const std::string& path, std::chrono::milliseconds writer_wait = std::chrono::seconds(10));

// Writes the header and `samples` as the file at `path`, never half of one: 0, or the system's
// error number (EEXIST: a file there kept, with Placement::KeepExisting).
int write_pattern_file(const std::string& path, const kernels::PatternSamples& samples,
                       common::Placement placement);

}  // namespace block_stream
