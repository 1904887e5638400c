#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "block_stream/block_comparer.h"
#include "block_stream/block_listener.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// One pool of threads for many live sources. Each source's blocks are compared in order, one at
// a time, with its own comparer (its patterns, its speed variants), and its listener is told of
// them in order on a pool thread, together with its start, its history resets and its end as
// they were given. Sources take turns a block at a time, so that none waits for another's
// backlog. The calls may come from any thread; those about one source come from one thread, in
// order. drain, remove_source and stop wait for the pool's threads, so a listener never calls
// them.
class ComparisonPool {
 public:
  // Blocks a source may have waiting before submit waits for room: 24 s of sound, far more than
  // a pool that keeps up ever holds.
  static constexpr std::size_t DefaultQueuedBlocks = 8;

  explicit ComparisonPool(unsigned threads, std::size_t queued_blocks = DefaultQueuedBlocks);
  // Stops, as stop() does.
  ~ComparisonPool();
  ComparisonPool(const ComparisonPool&) = delete;
  ComparisonPool& operator=(const ComparisonPool&) = delete;

  // A source, named by `comparer.source()` in the calls below (and in the blocks its listener
  // is told of). `listener` must outlive its removal and be told of nothing else meanwhile.
  // False when the pool already has a source of that name or has stopped.
  bool add_source(BlockComparer comparer, BlockListener& listener);

  // Each of these is queued behind what the source was given before and returns at once;
  // false when the source is not in the pool or the pool has stopped.
  bool source_started(const SourceStart& start);
  // A copy of the block is compared, after the block submitted before. Waits only while the
  // source already has its number of blocks waiting (the pool cannot keep up).
  bool submit(std::size_t source, std::span<const std::uint8_t, kernels::BlockSamples> samples,
              std::int64_t first_sample);
  // The next block submitted is compared as a first (after a gap).
  bool reset_history(std::size_t source);
  bool source_ended(const SourceEnd& end);

  // Waits until all the source was given has been told.
  void drain(std::size_t source);
  // Drains the source, then forgets it.
  void remove_source(std::size_t source);
  // Ends the threads once each has told what it had in hand; what is still queued is dropped
  // (drain the sources first to have it told). Every call after it returns at once.
  void stop();

 private:
  struct Task;
  struct Source;

  bool queue(std::size_t source, Task task);
  void work(std::size_t thread);
  // Wakes the thread that became idle last, if one is; under the lock.
  void wake_one();
  // The source, or null; under the lock.
  std::shared_ptr<Source> find(std::size_t source) const;

  const std::size_t queued_blocks_;
  mutable std::mutex lock_;
  // Idle threads, the last to become idle on top, each woken by a condition of its own: a light
  // load (a live source's block every few seconds) keeps to the same thread and what it has
  // prepared, where any waiting thread would take it and each would come to hold its own.
  std::vector<std::condition_variable> wake_;
  std::vector<bool> woken_;
  std::vector<std::size_t> idle_;
  std::condition_variable work_done_;
  std::map<std::size_t, std::shared_ptr<Source>> sources_;
  std::deque<std::shared_ptr<Source>> ready_;  // sources with work, each at most once
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace block_stream
