#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"

namespace event_outputs {

// A message kept until the broker has acknowledged it.
struct SpooledMessage {
  std::uint64_t sequence = 0;  // rising, never reused within a spool
  std::string topic;
  std::string payload;
};

struct SpoolContents {
  std::vector<SpooledMessage> messages;  // not yet delivered, oldest first
  std::size_t damaged_bytes = 0;         // a torn end (a crash while writing), passed over
};

// What a spool file holds; a missing or empty file holds nothing. Reads without taking the
// file's lock, so a test may look into the spool of a running publisher.
common::Result<SpoolContents> read_spool_file(const std::string& path);

// The file that keeps undelivered messages across a broker's absence and the service's restart.
// It only grows, by records of messages added and delivered, each flush synced to the disk,
// until it is compacted: cut back to its header when nothing is left to deliver, rewritten
// beside itself and renamed over when it is mostly delivered records. One process at a time
// holds it (a lock).
//
// The form: the line "quorvel-watch MQTT spool 1", then records, each
//   +SEQUENCE TOPIC_BYTES PAYLOAD_BYTES\n TOPIC PAYLOAD \n   (no spaces: a message)
//   -SEQUENCE\n                                              (delivered or dropped)
class MqttSpool {
 public:
  // The spool at `path`, created 0600 when missing, with what it still holds in `contents`.
  // Refused: a file of another form, one another process holds, anything but a regular file.
  static common::Result<MqttSpool> open(const std::string& path, SpoolContents& contents);
  MqttSpool(MqttSpool&& other) noexcept;
  MqttSpool& operator=(MqttSpool&&) = delete;
  MqttSpool(const MqttSpool&) = delete;
  MqttSpool& operator=(const MqttSpool&) = delete;
  ~MqttSpool();

  // Records for the next flush.
  void add(const SpooledMessage& message);
  void remove(std::uint64_t sequence);
  // Writes the records since the last flush in one write, synced when they add messages, or
  // cuts the file back to its header when nothing is left to deliver. Done, or the system's
  // reason: the file is left as it was, and from then on it wants rewrite().
  common::Result<void> flush();
  // True after a failed flush: the file misses records, and only a rewrite makes it whole.
  bool wants_rewrite() const { return wants_rewrite_; }
  // A new file holding `live` (every message not yet delivered, oldest first), renamed over the
  // old one. Done, or the reason; the old file stays.
  common::Result<void> rewrite(const std::vector<const SpooledMessage*>& live);
  const std::string& path() const { return path_; }

 private:
  MqttSpool(std::string path, int descriptor, off_t bytes)
      : path_(std::move(path)), descriptor_(descriptor), file_bytes_(bytes) {}
  common::Result<void> cut_to_header();

  std::string path_;
  int descriptor_ = -1;
  off_t file_bytes_ = 0;
  std::string unwritten_;                                        // records since the last flush
  bool unsynced_messages_ = false;                               // among them, messages added
  std::unordered_map<std::uint64_t, std::size_t> live_records_;  // sequence: its record's bytes
  std::size_t live_bytes_ = 0;
  bool wants_rewrite_ = false;
};

}  // namespace event_outputs
