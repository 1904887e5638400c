#pragma once

#include <cstddef>
#include <functional>

namespace block_stream {

// Calls `work` once for every index below `count`, on up to `jobs` threads, each thread taking
// the next index not yet taken. An exception thrown by `work` is rethrown here once all threads
// have stopped.
void for_each_block(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work);

}  // namespace block_stream
