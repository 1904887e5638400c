#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "event_outputs/mqtt_spool.h"

namespace event_outputs {

// The messages the broker has not yet acknowledged, oldest first, in memory and in the spool
// (when there is one), bounded: when full, the oldest message goes for the new one. Each
// connection publishes them in order, a window at a time; a connection lost puts the messages
// it had not had acknowledged back to be published on the next.
class DeliveryQueue {
 public:
  // `kept`: what the spool held at the start, oldest first; beyond `capacity` the oldest go.
  DeliveryQueue(std::size_t capacity, std::optional<MqttSpool> spool,
                std::vector<SpooledMessage> kept);

  // Takes a message; false when the queue was full and its oldest message went for it.
  bool add(std::string topic, std::string payload);
  // The oldest message not yet published on this connection, while fewer than `window` wait
  // for their acknowledgement; null when there is none or the window is full.
  const SpooledMessage* next_unpublished(std::size_t window);
  void published(std::uint64_t sequence, int message_id);
  // The broker acknowledged `message_id`; false when it was none of the queue's.
  bool acknowledged(int message_id);
  // A message the broker can never take: it leaves the queue.
  void give_up(std::uint64_t sequence);
  void connection_lost();

  std::size_t size() const { return live_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t dropped_at_start() const { return dropped_at_start_; }
  const std::optional<MqttSpool>& spool() const { return spool_; }
  // Brings the spool up to date: the records since the last sync, or (after a failure) the
  // whole file anew. Done, or the system's reason.
  common::Result<void> sync_spool();

 private:
  struct Entry {
    SpooledMessage message;
    std::optional<int> message_id;  // published on this connection, awaiting its acknowledgement
    bool done = false;              // acknowledged or given up, to leave from the front
  };
  void finish_entry(Entry& entry);
  void drop_front_done();

  std::size_t capacity_;
  std::optional<MqttSpool> spool_;
  std::deque<Entry> entries_;  // sequences rising
  std::size_t live_ = 0;       // entries not done
  std::size_t unpublished_from_ = 0;
  std::unordered_map<int, std::uint64_t> in_flight_;  // message id: sequence
  std::uint64_t next_sequence_ = 1;
  std::size_t dropped_at_start_ = 0;
};

}  // namespace event_outputs
