/*
 * Keeps MQTT messages in an append-only file until they are delivered, so that a restart finds
 * them again. MqttSpool::open() locks the file, replays its records into the messages still live
 * and rewrites it at once. From then on add() and remove() only collect records in memory and keep
 * the live counts, and flush() brings them to the file or cuts it back to its header. rewrite()
 * builds a whole new file and swaps it in, together with the descriptor and the counts. The caller
 * looks at wants_rewrite() after a flush, because flush() writes nothing more while it is set.
 */
#include "event_outputs/mqtt_spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <utility>

namespace event_outputs {

namespace {

constexpr std::string_view Header = "quorvel-watch MQTT spool 1\n";
// A file at least this large that is mostly delivered records is rewritten.
constexpr off_t CompactionBytes = 1024 * 1024;

// The byte counts let parse_spool() take topic and payload without looking into them, so both may
// hold spaces and newlines. Sequence 7, topic "a/b" and payload "hi" give "+7 3 2\na/bhi\n", 13
// bytes.
std::string added_record(const SpooledMessage& message) {
  std::string record = "+";
  record += std::to_string(message.sequence);
  record += ' ';
  record += std::to_string(message.topic.size());
  record += ' ';
  record += std::to_string(message.payload.size());
  record += '\n';
  record += message.topic;
  record += message.payload;
  record += '\n';
  return record;
}

std::string removed_record(std::uint64_t sequence) {
  std::string record = "-";
  record += std::to_string(sequence);
  record += '\n';
  return record;
}

// The numbers of a record's line, or false.
template <std::size_t Count>
bool read_numbers(std::string_view line, std::uint64_t (&numbers)[Count]) {
  const char* at = line.data();
  const char* end = line.data() + line.size();
  for (std::size_t index = 0; index < Count; ++index) {
    if (index > 0) {
      if (at == end || *at != ' ') {
        return false;
      }
      ++at;
    }
    // For an unsigned type from_chars takes no sign and no leading blank, and a number past 64
    // bits is an error, so "+7 3 2" and "7  3 2" are both refused.
    const auto [next, error] = std::from_chars(at, end, numbers[index]);
    if (error != std::errc() || next == at) {
      return false;
    }
    at = next;
  }
  return at == end;
}

// Replays the records in file order: '+' puts a message into the map, '-' takes it out, and what
// is left was not delivered. The first record that cannot be read ends the replay, as nothing
// tells where the next one would start. A wrong header is a failure instead, so that open() does
// not go on to rewrite a file of another kind.
common::Result<SpoolContents> parse_spool(std::string_view text, const std::string& path) {
  SpoolContents contents;
  if (text.empty()) {
    return contents;
  }
  if (text.substr(0, Header.size()) != Header) {
    return common::Result<SpoolContents>::failure(
        "the file " + path + " is not an MQTT spool of quorvel-watch: it is left alone");
  }
  std::map<std::uint64_t, SpooledMessage> live;
  std::size_t at = Header.size();
  while (at < text.size()) {
    const std::size_t line_end = text.find('\n', at);
    if (line_end == std::string_view::npos) {
      break;
    }
    const std::string_view line = text.substr(at + 1, line_end - at - 1);
    if (text[at] == '+') {
      std::uint64_t numbers[3];
      if (!read_numbers(line, numbers)) {
        break;
      }
      const std::size_t body = line_end + 1;
      const std::uint64_t topic_bytes = numbers[1];
      const std::uint64_t payload_bytes = numbers[2];
      // Each count is held against the file's size first, so that the sum after it cannot
      // overflow. The sum has to stay below the size because the closing newline must be there
      // too: in a 40-byte file with the body at 34, counts 3 and 2 put it at 39, the last byte.
      if (topic_bytes > text.size() || payload_bytes > text.size() ||
          body + topic_bytes + payload_bytes >= text.size() ||
          text[body + topic_bytes + payload_bytes] != '\n') {
        break;
      }
      live[numbers[0]] =
          SpooledMessage{numbers[0], std::string(text.substr(body, topic_bytes)),
                         std::string(text.substr(body + topic_bytes, payload_bytes))};
      at = body + topic_bytes + payload_bytes + 1;
    } else if (text[at] == '-') {
      std::uint64_t numbers[1];
      if (!read_numbers(line, numbers)) {
        break;
      }
      live.erase(numbers[0]);
      at = line_end + 1;
    } else {
      break;
    }
  }
  // `at` still stands at the start of the record that ended the replay, so the count takes in that
  // record and everything after it; it is 0 when all were read.
  contents.damaged_bytes = text.size() - at;
  // The map is ordered by sequence, and sequences rise, so this gives the oldest message first.
  for (auto& [sequence, message] : live) {
    contents.messages.push_back(std::move(message));
  }
  return contents;
}

// Reads as many bytes as the file had at the fstat. pread leaves the file position alone, and a
// read of 0 bytes before that size is reached means that the file was cut meanwhile, which is a
// failure and not a short text.
common::Result<void> read_all(int descriptor, std::string& text) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return common::Failure{std::strerror(errno)};
  }
  text.resize(static_cast<std::size_t>(status.st_size));
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t read =
        ::pread(descriptor, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read <= 0) {
      return common::Failure{read < 0 ? std::strerror(errno) : "it shrank while read"};
    }
    got += static_cast<std::size_t>(read);
  }
  return {};
}

// Writes all of `bytes`: done, or the system's reason.
common::Result<void> write_all(int descriptor, std::string_view bytes) {
  // One write may take only part of the bytes; the rest is tried again until all are out or the
  // system gives an error.
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return common::Failure{std::strerror(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// "spool" gives ".", "/spool" gives "/" and "/var/spool" gives "/var".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

common::Result<SpoolContents> read_spool_file(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging when the path is a FIFO without a writer.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    if (errno == ENOENT) {
      return SpoolContents{};
    }
    return common::Result<SpoolContents>::failure("cannot open the MQTT spool " + path + ": " +
                                                  std::strerror(errno));
  }
  std::string text;
  const auto read = read_all(descriptor, text);
  ::close(descriptor);
  if (!read) {
    return common::Result<SpoolContents>::failure("cannot read the MQTT spool " + path + ": " +
                                                  read.error());
  }
  return parse_spool(text, path);
}

common::Result<MqttSpool> MqttSpool::open(const std::string& path, SpoolContents& contents) {
  using Opened = common::Result<MqttSpool>;
  const int descriptor =
      ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (descriptor < 0) {
    return Opened::failure("cannot open the MQTT spool " + path + ": " + std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return Opened::failure("the MQTT spool " + path + " is not a regular file");
  }
  // The lock comes before the read, and LOCK_NB makes a spool held elsewhere an error at once
  // instead of a wait.
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return Opened::failure("the MQTT spool " + path + " is in use by another process");
  }
  std::string text;
  if (const auto read = read_all(descriptor, text); !read) {
    ::close(descriptor);
    return Opened::failure("cannot read the MQTT spool " + path + ": " + read.error());
  }
  auto parsed = parse_spool(text, path);
  if (!parsed) {
    ::close(descriptor);
    return parsed.failure();
  }
  contents = std::move(parsed.value());
  // From here the spool owns the descriptor and its destructor closes it; the returns above have
  // to close it themselves.
  MqttSpool spool(path, descriptor, static_cast<off_t>(text.size()));
  // A fresh file gets its header; one with records is rewritten at once, so that what it keeps
  // starts clean (no torn end, no delivered records).
  std::vector<const SpooledMessage*> live;
  // The pointers lead into `contents`, which must not change until rewrite() has returned.
  for (const SpooledMessage& message : contents.messages) {
    live.push_back(&message);
  }
  if (const auto written = spool.rewrite(live); !written) {
    return Opened::failure("cannot write the MQTT spool " + path + ": " + written.error());
  }
  return spool;
}

// The descriptor is left at -1 in `other`, so that its destructor does not close the file this one
// now uses.
MqttSpool::MqttSpool(MqttSpool&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      file_bytes_(other.file_bytes_),
      unwritten_(std::move(other.unwritten_)),
      unsynced_messages_(other.unsynced_messages_),
      live_records_(std::move(other.live_records_)),
      live_bytes_(other.live_bytes_),
      wants_rewrite_(other.wants_rewrite_) {}

MqttSpool::~MqttSpool() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

// The sequence must be new to the spool: the record's size is added to live_bytes_ without taking
// off that of an earlier one.
void MqttSpool::add(const SpooledMessage& message) {
  std::string record = added_record(message);
  live_records_[message.sequence] = record.size();
  live_bytes_ += record.size();
  unwritten_ += record;
  unsynced_messages_ = true;
}

void MqttSpool::remove(std::uint64_t sequence) {
  const auto found = live_records_.find(sequence);
  // An unknown or already removed sequence leaves no record and does not touch the counts.
  if (found == live_records_.end()) {
    return;
  }
  live_bytes_ -= found->second;
  live_records_.erase(found);
  unwritten_ += removed_record(sequence);
}

common::Result<void> MqttSpool::flush() {
  if (wants_rewrite_) {
    return common::Failure{"it wants rewriting"};
  }
  // With nothing live, the waiting records speak only of messages already removed, so they are
  // dropped and the file shrinks instead of growing. A file that is just the header skips this.
  if (live_records_.empty() && file_bytes_ > static_cast<off_t>(Header.size())) {
    unwritten_.clear();
    unsynced_messages_ = false;
    return cut_to_header();
  }
  if (unwritten_.empty()) {
    return {};
  }
  auto written = write_all(descriptor_, unwritten_);
  // A delivered record lost in a crash only sends its message twice: only new messages wait
  // for the disk.
  if (written && unsynced_messages_ && ::fdatasync(descriptor_) != 0) {
    written = common::Failure{std::strerror(errno)};
  }
  unsynced_messages_ = false;
  if (!written) {
    // A torn record would end what a restart reads; the file goes back to where it was.
    [[maybe_unused]] const int cut = ::ftruncate(descriptor_, file_bytes_);
    unwritten_.clear();
    wants_rewrite_ = true;
    return written;
  }
  file_bytes_ += static_cast<off_t>(unwritten_.size());
  unwritten_.clear();
  // Large and more than half dead: at 1,048,576 bytes, 500,000 live bytes ask for a rewrite and
  // 600,000 do not. The flush still reports success, as its records are in the file.
  if (file_bytes_ >= CompactionBytes && file_bytes_ > 2 * static_cast<off_t>(live_bytes_)) {
    wants_rewrite_ = true;
  }
  return {};
}

common::Result<void> MqttSpool::cut_to_header() {
  if (::ftruncate(descriptor_, static_cast<off_t>(Header.size())) != 0) {
    wants_rewrite_ = true;
    return common::Failure{std::strerror(errno)};
  }
  file_bytes_ = static_cast<off_t>(Header.size());
  return {};
}

// `live` must also hold the messages added since the last flush, because their waiting records are
// thrown away at the end. Until the rename has worked, descriptor, counts and waiting records stay
// as they were, so a failed rewrite can be tried again.
common::Result<void> MqttSpool::rewrite(const std::vector<const SpooledMessage*>& live) {
  const std::string aside = path_ + ".new";
  // O_TRUNC empties what an earlier attempt may have left under this name, and O_NOFOLLOW refuses
  // a symbolic link there.
  const int descriptor =
      ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    return common::Failure{std::strerror(errno)};
  }
  std::string bytes(Header);
  std::unordered_map<std::uint64_t, std::size_t> records;
  std::size_t live_bytes = 0;
  for (const SpooledMessage* message : live) {
    const std::string record = added_record(*message);
    records[message->sequence] = record.size();
    live_bytes += record.size();
    bytes += record;
  }
  // Locked before it takes the spool's name, so that no other process can take it meanwhile.
  common::Result<void> written;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    written = common::Failure{std::strerror(errno)};
  }
  if (written) {
    written = write_all(descriptor, bytes);
  }
  // The contents go to the disk before the rename; the other way round, a crash could leave the
  // spool's name on a file without its records.
  if (written && ::fdatasync(descriptor) != 0) {
    written = common::Failure{std::strerror(errno)};
  }
  if (written && ::rename(aside.c_str(), path_.c_str()) != 0) {
    written = common::Failure{std::strerror(errno)};
  }
  if (!written) {
    ::close(descriptor);
    ::unlink(aside.c_str());
    return written;
  }
  // Syncing the directory puts the rename itself on the disk; the fdatasync above covers only the
  // file.
  const int directory = ::open(directory_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  // Appends go on through the new file; O_APPEND is set after the whole was written.
  ::fcntl(descriptor, F_SETFL, O_APPEND);
  ::close(std::exchange(descriptor_, descriptor));
  file_bytes_ = static_cast<off_t>(bytes.size());
  live_records_ = std::move(records);
  live_bytes_ = live_bytes;
  unwritten_.clear();
  unsynced_messages_ = false;
  wants_rewrite_ = false;
  return {};
}

}  // namespace event_outputs
