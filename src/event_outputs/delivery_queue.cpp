/*
 * Holds messages in a deque sorted by sequence, plus a map from message id to sequence for those
 * in flight. A message goes in through add, is offered by next_unpublished, gets its id in
 * published and ends in acknowledged or give_up. Ended entries are only marked done and leave once
 * they reach the front, so live_, not entries_.size(), is measured against the capacity. Nothing
 * here locks, so calls must not overlap.
 */
#include "event_outputs/delivery_queue.h"

#include <algorithm>

namespace event_outputs {

DeliveryQueue::DeliveryQueue(std::size_t capacity, std::optional<MqttSpool> spool,
                             std::vector<SpooledMessage> kept)
    : capacity_(std::max<std::size_t>(capacity, 1)), spool_(std::move(spool)) {
  const std::size_t dropped = kept.size() > capacity_ ? kept.size() - capacity_ : 0;
  for (std::size_t index = 0; index < kept.size(); ++index) {
    // Dropped messages count too, so a new sequence is above all those kept and entries_ stays
    // sorted for the binary searches.
    next_sequence_ = std::max(next_sequence_, kept[index].sequence + 1);
    if (index < dropped) {
      if (spool_) {
        spool_->remove(kept[index].sequence);
      }
      continue;
    }
    entries_.push_back(Entry{std::move(kept[index]), std::nullopt, false});
  }
  live_ = entries_.size();
  dropped_at_start_ = dropped;
}

bool DeliveryQueue::add(std::string topic, std::string payload) {
  bool kept_all = true;
  while (live_ >= capacity_) {
    // capacity_ is at least 1, so live_ is too in this loop and the search finds an entry.
    const auto oldest = std::find_if(entries_.begin(), entries_.end(),
                                     [](const Entry& entry) { return !entry.done; });
    finish_entry(*oldest);
    kept_all = false;
  }
  drop_front_done();
  entries_.push_back(Entry{SpooledMessage{next_sequence_++, std::move(topic), std::move(payload)},
                           std::nullopt, false});
  ++live_;
  if (spool_) {
    spool_->add(entries_.back().message);
  }
  return kept_all;
}

// The cursor stays on the message it returns, so the same one comes back until published or
// give_up is called for it.
const SpooledMessage* DeliveryQueue::next_unpublished(std::size_t window) {
  while (in_flight_.size() < window && unpublished_from_ < entries_.size()) {
    Entry& entry = entries_[unpublished_from_];
    if (!entry.done && !entry.message_id) {
      return &entry.message;
    }
    ++unpublished_from_;
  }
  return nullptr;
}

void DeliveryQueue::published(std::uint64_t sequence, int message_id) {
  const auto entry = std::lower_bound(entries_.begin(), entries_.end(), sequence,
                                      [](const Entry& candidate, std::uint64_t wanted) {
                                        return candidate.message.sequence < wanted;
                                      });
  if (entry != entries_.end() && entry->message.sequence == sequence) {
    entry->message_id = message_id;
    in_flight_[message_id] = sequence;
  }
}

bool DeliveryQueue::acknowledged(int message_id) {
  const auto found = in_flight_.find(message_id);
  if (found == in_flight_.end()) {
    return false;
  }
  const std::uint64_t sequence = found->second;
  // The sequence was copied first because erasing invalidates the iterator.
  in_flight_.erase(found);
  give_up(sequence);
  return true;
}

void DeliveryQueue::give_up(std::uint64_t sequence) {
  const auto entry = std::lower_bound(entries_.begin(), entries_.end(), sequence,
                                      [](const Entry& candidate, std::uint64_t wanted) {
                                        return candidate.message.sequence < wanted;
                                      });
  if (entry != entries_.end() && entry->message.sequence == sequence && !entry->done) {
    finish_entry(*entry);
  }
  drop_front_done();
}

void DeliveryQueue::connection_lost() {
  for (Entry& entry : entries_) {
    entry.message_id.reset();
  }
  in_flight_.clear();
  // Going back to the start offers every live message again, oldest first; done ones are skipped.
  unpublished_from_ = 0;
}

common::Result<void> DeliveryQueue::sync_spool() {
  if (!spool_) {
    return {};
  }
  if (!spool_->wants_rewrite()) {
    return spool_->flush();
  }
  std::vector<const SpooledMessage*> live;
  for (const Entry& entry : entries_) {
    if (!entry.done) {
      live.push_back(&entry.message);
    }
  }
  return spool_->rewrite(live);
}

// Call this once per entry, as a second call would lower live_ again. An acknowledgement that
// arrives later for its id finds nothing in in_flight_.
void DeliveryQueue::finish_entry(Entry& entry) {
  entry.done = true;
  --live_;
  if (entry.message_id) {
    in_flight_.erase(*entry.message_id);
    entry.message_id.reset();
  }
  if (spool_) {
    spool_->remove(entry.message.sequence);
  }
}

void DeliveryQueue::drop_front_done() {
  while (!entries_.empty() && entries_.front().done) {
    entries_.pop_front();
    // The cursor is an index, so it shifts with each removal: at 3, two removals leave it at 1, on
    // the same entry.
    if (unpublished_from_ > 0) {
      --unpublished_from_;
    }
  }
}

}  // namespace event_outputs
