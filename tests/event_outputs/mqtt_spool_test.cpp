/*
 * Checks the file that keeps undelivered messages, first through MqttSpool alone and then through
 * a DeliveryQueue that owns one. Additions and removals are made first and then written by
 * flush(), or by sync_spool() when a queue is in charge. The tests read the result back with
 * read_spool_file() or by opening the spool again, and also look at the file's size, since
 * delivered messages must not let it grow without end.
 */
#include "event_outputs/mqtt_spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "event_outputs/delivery_queue.h"
#include "support/result_checks.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using event_outputs::DeliveryQueue;
using event_outputs::MqttSpool;
using event_outputs::read_spool_file;
using event_outputs::SpoolContents;
using event_outputs::SpooledMessage;
using testing_support::read_text;
using testing_support::ScratchDirectory;
using testing_support::write_text;

// The order of the messages is kept, so comparing the result also checks the order of delivery.
std::vector<std::string> payloads(const SpoolContents& contents) {
  std::vector<std::string> found;
  for (const SpooledMessage& message : contents.messages) {
    found.push_back(message.payload);
  }
  return found;
}

// `contents` is filled by open() with what the file held; the spool returned is for further
// changes.
MqttSpool open_spool(const std::string& path, SpoolContents& contents) {
  auto spool = MqttSpool::open(path, contents);
  EXPECT_TRUE(spool.ok()) << spool.error();
  return std::move(spool.value());
}

// What a crashed publisher leaves is what the next one delivers: messages added and not
// delivered, in order, whatever bytes their payloads hold.
TEST(MqttSpool, KeepsWhatWasNotDeliveredAcrossAReopening) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("spool");
  {
    SpoolContents contents;
    MqttSpool spool = open_spool(path, contents);
    EXPECT_TRUE(contents.messages.empty());
    spool.add({1, "q/radio/a", "{\"n\":1}"});
    // The length is given because a plain C string would end at the nul: 9 bytes before it, the
    // nul, and 9 after it make 19.
    spool.add({2, "q/radio/b", std::string("two\nlines\0and a nul", 19)});
    spool.add({3, "q/radio/c", "{\"n\":3}"});
    EXPECT_TRUE(testing_support::done(spool.flush()));
    // The message is already in the file from the first flush, so its removal has to survive in
    // the file as well. The end of the block then closes the spool and lets it be opened again.
    spool.remove(1);
    EXPECT_TRUE(testing_support::done(spool.flush()));
  }
  // Messages may be private, so only the owner may read or write the file.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const auto read = read_spool_file(path);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(payloads(*read),
            (std::vector<std::string>{std::string("two\nlines\0and a nul", 19), "{\"n\":3}"}));
  SpoolContents contents;
  MqttSpool spool = open_spool(path, contents);
  ASSERT_EQ(contents.messages.size(), 2U);
  // Sequence numbers survive the reopening and are not counted anew from 1.
  EXPECT_EQ(contents.messages[0].sequence, 2U);
  EXPECT_EQ(contents.messages[0].topic, "q/radio/b");
  EXPECT_EQ(contents.messages[1].sequence, 3U);
}

TEST(MqttSpool, ATornEndIsPassedOverAndTheFileRewrittenClean) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("spool");
  {
    SpoolContents contents;
    MqttSpool spool = open_spool(path, contents);
    spool.add({1, "t", "kept"});
    spool.add({2, "t", "torn"});
    EXPECT_TRUE(testing_support::done(spool.flush()));
  }
  std::string bytes = read_text(path);
  // Three bytes less damages only the second record; the first stays whole and must still be read.
  bytes.resize(bytes.size() - 3);  // a crash in the middle of the last record
  write_text(path, bytes);
  SpoolContents contents;
  MqttSpool spool = open_spool(path, contents);
  EXPECT_EQ(payloads(contents), std::vector<std::string>{"kept"});
  EXPECT_GT(contents.damaged_bytes, 0U);
  // open() reports the damaged bytes in `contents` and has already rewritten the file, so a fresh
  // reading finds none.
  EXPECT_EQ(read_spool_file(path)->damaged_bytes, 0U);
  EXPECT_EQ(payloads(*read_spool_file(path)), std::vector<std::string>{"kept"});
}

TEST(MqttSpool, IsCutBackWhenAllIsDelivered) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("spool");
  SpoolContents contents;
  MqttSpool spool = open_spool(path, contents);
  // The size of a spool without messages, to which the file must return.
  const auto header_bytes = std::filesystem::file_size(path);
  for (std::uint64_t sequence = 1; sequence <= 100; ++sequence) {
    spool.add({sequence, "q/s/p", std::string(500, 'x')});
  }
  EXPECT_TRUE(testing_support::done(spool.flush()));
  // The payloads alone are 100 times 500, or 50000 bytes, and the records around them add more.
  EXPECT_GT(std::filesystem::file_size(path), 50000U);
  for (std::uint64_t sequence = 1; sequence <= 100; ++sequence) {
    spool.remove(sequence);
  }
  EXPECT_TRUE(testing_support::done(spool.flush()));
  EXPECT_EQ(std::filesystem::file_size(path), header_bytes);
}

TEST(MqttSpool, AMostlyDeliveredLargeFileIsRewrittenToWhatIsLeft) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("spool");
  SpoolContents contents;
  MqttSpool spool = open_spool(path, contents);
  // The queue takes over the spool. Its capacity is far above the 3001 messages added, so none is
  // dropped for lack of room.
  DeliveryQueue queue(100000, std::move(spool), {});
  for (int count = 0; count < 3000; ++count) {
    queue.add("q/s/p", std::string(1000, 'x'));
    // The queue numbers its messages from 1, so the sequence is count + 1; the second argument is
    // the id that acknowledged() is given later.
    queue.published(static_cast<std::uint64_t>(count + 1), count + 1);
  }
  queue.add("q/s/p", "last");
  EXPECT_TRUE(testing_support::done(queue.sync_spool()));
  for (int count = 0; count < 3000; ++count) {
    queue.acknowledged(count + 1);
  }
  // This first sync writes the removals, after which the spool wants a rewrite; the next sync
  // carries it out. About 3 MB of payloads shrink to under 200 bytes, with only "last" left.
  EXPECT_TRUE(testing_support::done(queue.sync_spool()));
  EXPECT_TRUE(queue.spool()->wants_rewrite());
  EXPECT_TRUE(testing_support::done(queue.sync_spool()));
  EXPECT_LT(std::filesystem::file_size(path), 200U);
  EXPECT_EQ(payloads(*read_spool_file(path)), std::vector<std::string>{"last"});
}

TEST(MqttSpool, RefusesAForeignFileAndASecondHolder) {
  ScratchDirectory scratch;
  const std::string foreign = scratch.file("notes.txt");
  write_text(foreign, "my notes\n");
  SpoolContents contents;
  const auto refused = MqttSpool::open(foreign, contents);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "the file " + foreign + " is not an MQTT spool of quorvel-watch: it is left alone");
  EXPECT_EQ(read_text(foreign), "my notes\n");

  const std::string path = scratch.file("spool");
  // `held` must stay alive through the second open(), as it is what makes that one fail.
  MqttSpool held = open_spool(path, contents);
  const auto second = MqttSpool::open(path, contents);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "the MQTT spool " + path + " is in use by another process");
}

// The queue lets its oldest go for new messages, and the spool forgets them too.
TEST(MqttSpool, AFullQueueDropsItsOldestFromTheSpoolToo) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("spool");
  SpoolContents contents;
  DeliveryQueue queue(3, open_spool(path, contents), {});
  std::vector<bool> kept;
  for (int count = 1; count <= 5; ++count) {
    kept.push_back(queue.add("q/s/p", std::to_string(count)));
  }
  // add() returns false when it had to drop a message, not when it refused the new one: 4 pushes
  // out 1, and 5 pushes out 2.
  EXPECT_EQ(kept, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(queue.size(), 3U);
  EXPECT_TRUE(testing_support::done(queue.sync_spool()));
  EXPECT_EQ(payloads(*read_spool_file(path)), (std::vector<std::string>{"3", "4", "5"}));
  // A window of two: the third waits until one is acknowledged; a lost connection sends both
  // again.
  EXPECT_EQ(queue.next_unpublished(2)->payload, "3");
  // Message 3 goes out under id 30 and 4 under id 40, which fills the window of two, so
  // next_unpublished() gives null although 5 is waiting.
  queue.published(3, 30);
  EXPECT_EQ(queue.next_unpublished(2)->payload, "4");
  queue.published(4, 40);
  EXPECT_EQ(queue.next_unpublished(2), nullptr);
  EXPECT_TRUE(queue.acknowledged(40));
  // The id was used up by the first acknowledgement, so a repeated one is reported as unknown and
  // changes nothing.
  EXPECT_FALSE(queue.acknowledged(40));
  EXPECT_EQ(queue.next_unpublished(2)->payload, "5");
  // Message 3 was sent but never acknowledged, so it becomes unpublished again and, being the
  // oldest, comes before 5. Message 4 was acknowledged and is gone from the queue and the spool.
  queue.connection_lost();
  EXPECT_EQ(queue.next_unpublished(2)->payload, "3");
  EXPECT_TRUE(testing_support::done(queue.sync_spool()));
  EXPECT_EQ(payloads(*read_spool_file(path)), (std::vector<std::string>{"3", "5"}));
}

}  // namespace
