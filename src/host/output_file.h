#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/result.h"

namespace host {

// How long a screen dump waits for a FIFO's reader to open it, and for a reader that has
// stopped taking bytes.
inline constexpr std::chrono::milliseconds FifoReaderWait{5000};

// Writes `bytes` to the file at `path` (a screen dump, a picture), made or replaced: a regular
// file, a device (/dev/stdout) or a FIFO or pipe. A FIFO that no process reads is waited on
// for `reader_wait` and then refused, never waited on without end; a reader that goes away is
// an error, never a SIGPIPE. Done, or the one-line reason it is not written, as "cannot write
// PATH: REASON" where `what` is empty, else "cannot write WHAT PATH: REASON".
common::Result<void> write_output_file(const std::string& path, std::string_view bytes,
                                       std::string_view what = {},
                                       std::chrono::milliseconds reader_wait = FifoReaderWait);

}  // namespace host
