/*
 * Starts, blocks, resets and ends become tasks in their source's own deque, and it is the source,
 * not the task, that waits in the ready queue. A pool thread takes the source at the front, runs
 * one of its tasks with the lock released, then puts the source at the back if tasks remain. One
 * mutex guards the queues and flags. `work_done_` wakes callers waiting for room or for a drain,
 * while the conditions in `wake_` wake the pool's threads.
 */
#include "block_stream/comparison_pool.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace block_stream {

namespace {

struct QueuedBlock {
  // On the heap, so that moving a task in and out of a queue moves a pointer and not the samples.
  std::unique_ptr<kernels::PatternSamples> samples;
  std::int64_t first_sample = 0;
};

struct HistoryReset {};

}  // namespace

// All kinds share one queue, so a reset or an end keeps its place among the blocks.
struct ComparisonPool::Task {
  std::variant<QueuedBlock, HistoryReset, SourceStart, SourceEnd> what;
};

// Shared ownership keeps it alive for a thread or a waiting caller that still holds it after
// remove_source has erased it from the map.
struct ComparisonPool::Source {
  Source(BlockComparer source_comparer, BlockListener& source_listener)
      : comparer(std::move(source_comparer)), listener(source_listener) {}

  // Of the pool thread that holds the source (while it is `working`).
  BlockComparer comparer;
  BlockListener& listener;
  // Under the pool's lock.
  std::deque<Task> tasks;
  // Queued blocks only: the one being compared has already left the count.
  std::size_t blocks_waiting = 0;
  bool scheduled = false;  // in the ready queue or being worked on
  bool working = false;    // a pool thread is telling one of its tasks
  bool removed = false;

  // Nothing more of it will be told: all told, or the pool stopped and none of its threads is
  // telling it anything.
  bool settled(bool stopping) const { return stopping ? !working : tasks.empty() && !scheduled; }
};

// At least one thread and room for one block: with a limit of 0, submit would wait until the pool
// stopped.
ComparisonPool::ComparisonPool(unsigned threads, std::size_t queued_blocks)
    : queued_blocks_(std::max<std::size_t>(queued_blocks, 1)),
      wake_(std::max(threads, 1u)),
      woken_(wake_.size(), false) {
  // Started last, once the vectors the threads index have their final size.
  for (std::size_t thread = 0; thread < wake_.size(); ++thread) {
    threads_.emplace_back([this, thread] { work(thread); });
  }
}

ComparisonPool::~ComparisonPool() {
  stop();
}

bool ComparisonPool::add_source(BlockComparer comparer, BlockListener& listener) {
  const std::lock_guard lock(lock_);
  const std::size_t source = comparer.source();
  if (stopping_ || sources_.contains(source)) {
    return false;
  }
  sources_.emplace(source, std::make_shared<Source>(std::move(comparer), listener));
  return true;
}

std::shared_ptr<ComparisonPool::Source> ComparisonPool::find(std::size_t source) const {
  const auto found = sources_.find(source);
  return found == sources_.end() ? nullptr : found->second;
}

bool ComparisonPool::queue(std::size_t source, Task task) {
  std::unique_lock lock(lock_);
  const std::shared_ptr<Source> state = find(source);
  if (!state || stopping_) {
    return false;
  }
  if (std::holds_alternative<QueuedBlock>(task.what)) {
    // Only blocks are held back. With a limit of 8, a ninth block waits here until a thread takes
    // one of the eight.
    work_done_.wait(lock, [&] {
      return state->blocks_waiting < queued_blocks_ || stopping_ || state->removed;
    });
    // The wait releases the lock, so the pool may have stopped or the source been removed
    // meanwhile.
    if (stopping_ || state->removed) {
      return false;
    }
    ++state->blocks_waiting;
  }
  state->tasks.push_back(std::move(task));
  // A source already in the ready queue or in a thread's hands is not queued again, which keeps it
  // to one thread at a time and its tasks in order.
  if (!state->scheduled) {
    state->scheduled = true;
    ready_.push_back(state);
    wake_one();
  }
  return true;
}

bool ComparisonPool::source_started(const SourceStart& start) {
  return queue(start.source, {start});
}

bool ComparisonPool::submit(std::size_t source,
                            std::span<const std::uint8_t, kernels::BlockSamples> samples,
                            std::int64_t first_sample) {
  QueuedBlock block{std::make_unique<kernels::PatternSamples>(), first_sample};
  std::copy(samples.begin(), samples.end(), block.samples->begin());
  return queue(source, {std::move(block)});
}

bool ComparisonPool::reset_history(std::size_t source) {
  return queue(source, {HistoryReset{}});
}

bool ComparisonPool::source_ended(const SourceEnd& end) {
  return queue(end.source, {end});
}

void ComparisonPool::drain(std::size_t source) {
  std::unique_lock lock(lock_);
  const std::shared_ptr<Source> state = find(source);
  if (state) {
    work_done_.wait(lock, [&] { return state->settled(stopping_); });
  }
}

void ComparisonPool::remove_source(std::size_t source) {
  std::unique_lock lock(lock_);
  const std::shared_ptr<Source> state = find(source);
  if (!state) {
    return;
  }
  work_done_.wait(lock, [&] { return state->settled(stopping_); });
  // A submit that was waiting for room holds its own pointer to the source and learns of the
  // removal from this flag.
  state->removed = true;
  sources_.erase(source);
  work_done_.notify_all();
}

void ComparisonPool::stop() {
  {
    const std::lock_guard lock(lock_);
    stopping_ = true;
    for (std::condition_variable& wake : wake_) {
      wake.notify_all();
    }
    work_done_.notify_all();
  }
  // Joins the threads, outside the lock because each needs it to finish its task.
  threads_.clear();
}

void ComparisonPool::wake_one() {
  if (!idle_.empty()) {
    const std::size_t thread = idle_.back();
    idle_.pop_back();
    // The flag tells a real wake from a spurious one; with the thread off the idle list, a second
    // call picks another.
    woken_[thread] = true;
    wake_[thread].notify_one();
  }
}

void ComparisonPool::work(std::size_t thread) {
  std::unique_lock lock(lock_);
  while (true) {
    // Woken, it may find the work taken by a thread that was not idle: it waits again.
    while (!stopping_ && ready_.empty()) {
      woken_[thread] = false;
      idle_.push_back(thread);
      wake_[thread].wait(lock, [&] { return stopping_ || woken_[thread]; });
    }
    if (stopping_) {
      return;
    }
    const std::shared_ptr<Source> state = std::move(ready_.front());
    ready_.pop_front();
    Task task = std::move(state->tasks.front());
    state->tasks.pop_front();
    // Set before the lock is released, so that a drain during a stop still waits for this task.
    state->working = true;
    if (std::holds_alternative<QueuedBlock>(task.what)) {
      --state->blocks_waiting;
      work_done_.notify_all();
    }
    // Other sources go on while this task runs; `scheduled` stays true, so no other thread takes
    // this source.
    lock.unlock();
    if (const auto* block = std::get_if<QueuedBlock>(&task.what)) {
      state->listener.block_compared(state->comparer.compare(*block->samples, block->first_sample));
    } else if (std::holds_alternative<HistoryReset>(task.what)) {
      state->comparer.reset_history();
    } else if (const auto* start = std::get_if<SourceStart>(&task.what)) {
      state->listener.source_started(*start);
    } else {
      state->listener.source_ended(std::get<SourceEnd>(task.what));
    }
    lock.lock();
    state->working = false;
    // Its next task goes behind the other sources' waiting turns.
    if (state->tasks.empty() || stopping_) {
      state->scheduled = false;
      work_done_.notify_all();
    } else {
      ready_.push_back(state);
      wake_one();
    }
  }
}

}  // namespace block_stream
