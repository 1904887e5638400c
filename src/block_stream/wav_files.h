#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "common/result.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// A pattern file is recognised by its size alone, as Quorvel recognises its own: exactly 18,476
// bytes, whose samples are the 18,432 bytes from offset 44. The header is not examined.
inline constexpr std::size_t PatternHeaderBytes = 44;
inline constexpr std::size_t PatternFileBytes = PatternHeaderBytes + kernels::BlockSamples;

// A FIFO is read once a writer has written to it within `writer_wait`, and refused otherwise.
common::Result<kernels::PatternSamples> read_pattern_file(
    const std::string& path, std::chrono::milliseconds writer_wait = std::chrono::seconds(10));

}  // namespace block_stream
