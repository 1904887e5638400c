/*
 * Shares out the indexes through one atomic counter, with the calling thread working beside its
 * helpers.
 */
#include "block_stream/parallel_blocks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace block_stream {

void for_each_block(std::size_t count, unsigned jobs,
                    const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next_index = 0;
  std::atomic<bool> failed = false;
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto take_blocks = [&] {
    try {
      for (std::size_t index = next_index++; index < count && !failed; index = next_index++) {
        work(index);
      }
    } catch (...) {
      const std::lock_guard lock(failure_lock);
      // If several threads throw, the last exception stored is the one rethrown.
      failure = std::current_exception();
      failed = true;
    }
  };
  // With a count of 0 no helper starts, and the caller's own pass finds no index.
  const std::size_t threads = std::min<std::size_t>(std::max(jobs, 1u), count);
  std::vector<std::jthread> helpers;
  for (std::size_t helper = 1; helper < threads; ++helper) {
    helpers.emplace_back(take_blocks);
  }
  take_blocks();
  // Destroying the threads joins them, so `failure` can then be read without the lock.
  helpers.clear();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace block_stream
