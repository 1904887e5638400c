// The DOS file services over the host's file system, where the host has put something other
// than a plain file at a name, or limits how big a file may grow.
#include "pc/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/services.h"
#include "support/limited_disk.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

class DosFilesTest : public MachineTest {};

// Opens the other end of a FIFO if the machine has not come back from `body` in time, so that
// an open that blocks ends the test as a failure instead of hanging it.
void without_blocking(const std::filesystem::path& fifo, const std::function<void()>& body) {
  std::atomic<bool> done{false};
  std::atomic<bool> rescued{false};
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!done) {
      rescued = true;
      const int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::close(reader);
    }
  });
  body();
  done = true;
  watchdog.join();
  EXPECT_FALSE(rescued) << "the open waited for the FIFO's other end";
}

// Every way of opening a name fails at once where the name is not a regular file.
TEST_F(DosFilesTest, OnlyRegularFilesOpen) {
  const std::filesystem::path fifo = directory / "listing.lst";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_directory(directory / "pattern1.wav");
  std::filesystem::create_symlink("/dev/zero", directory / "pattern2.wav");
  std::ofstream(directory / "pattern3.wav") << "a pattern";

  const struct {
    const char* name;
    bool opens;
  } names[] = {{"listing.lst", false},
               {"pattern1.wav", false},
               {"pattern2.wav", false},
               {"pattern3.wav", true}};
  const struct {
    const char* how;
    std::function<std::optional<std::uint16_t>(const char*)> open;
  } ways[] = {
      {"read", [](const char* n) { return pc::dos::open_file(n, pc::OpenMode::ReadOnly); }},
      {"write", [](const char* n) { return pc::dos::open_file(n, pc::OpenMode::WriteOnly); }},
      {"read and write",
       [](const char* n) { return pc::dos::open_file(n, pc::OpenMode::ReadWrite); }},
      {"create", [](const char* n) { return pc::dos::create_file(n); }},
  };
  without_blocking(fifo, [&] {
    run_program([&] {
      for (const auto& way : ways) {
        for (const auto& name : names) {
          SCOPED_TRACE(std::string(way.how) + " " + name.name);
          const std::optional<std::uint16_t> handle = way.open(name.name);
          EXPECT_EQ(handle.has_value(), name.opens);
          if (handle) {
            pc::dos::close_file(*handle);
          }
        }
      }
    });
  });
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_directory(directory / "pattern1.wav"));
}

// A position DOS cannot report in 32 bits is an error, not the position less 4 GiB.
TEST_F(DosFilesTest, SeekBeyondFourGibibytesFails) {
  const std::filesystem::path big = directory / "big";
  std::ofstream(big).close();
  std::filesystem::resize_file(big, (std::uintmax_t{1} << 32) + 18'476);  // sparse
  run_program([] {
    const std::optional<std::uint16_t> handle = pc::dos::open_file("big", pc::OpenMode::ReadOnly);
    ASSERT_TRUE(handle);
    EXPECT_EQ(pc::dos::seek_file(*handle, -18'477, pc::SeekOrigin::End), 0xFFFF'FFFFu);
    EXPECT_EQ(pc::dos::seek_file(*handle, 0, pc::SeekOrigin::End), std::nullopt);
    pc::dos::close_file(*handle);
  });
}

// Past the host's file-size limit a write comes back short, as on a full disk, the process
// goes on, and the host is told why.
TEST_F(DosFilesTest, WritePastTheFileSizeLimitStopsShort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto write_under_limit = [this] {
    const rlimit limit{10'240, 10'240};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::uint16_t written = 0;
    std::uint16_t after = 0;
    std::vector<std::string> told;
    config.disk_notices = [&told](const std::string& line) { told.push_back(line); };
    run_program([&] {
      const std::vector<std::uint8_t> bytes(18'476, 0x80);
      const std::uint16_t handle = *pc::dos::create_file("pattern1.tmp");
      written = pc::dos::write_file(handle, bytes.data(), 18'476);
      after = pc::dos::write_file(handle, bytes.data(), 100);
      pc::dos::close_file(handle);
    });
    const std::vector<std::string> expected{
        "the PC's file pattern1.tmp could not be saved: File too large"};
    std::_Exit(written == 10'240 && after == 0 && told == expected ? 0 : 1);
  };
  EXPECT_EXIT(write_under_limit(), ::testing::ExitedWithCode(0), "");
}

// An entry written in parts, as the program writes a log line: open, to the end, a write per
// part, close.
void append_entry(const char* name, const std::vector<std::string>& parts) {
  const std::optional<std::uint16_t> handle = pc::dos::open_file(name, pc::OpenMode::WriteOnly);
  ASSERT_TRUE(handle);
  pc::dos::seek_file(*handle, 0, pc::SeekOrigin::End);
  for (const std::string& part : parts) {
    pc::dos::write_file(*handle, part.data(), static_cast<std::uint16_t>(part.size()));
  }
  pc::dos::close_file(*handle);
}

// Two machines in one directory append to one file at the same time, each entry in parts: every
// entry lands whole, after the other's, and none is lost or cut into.
TEST_F(DosFilesTest, EntriesAppendedByTwoMachinesAtOnceStayWhole) {
  constexpr int Entries = 3000;
  std::ofstream(directory / "listing.lst", std::ios::binary) << "\r\nolder";
  auto other = pc::Machine::create(config);
  ASSERT_TRUE(other.ok()) << other.error();
  const auto append_all = [](const std::string& who) {
    for (int n = 0; n < Entries; ++n) {
      append_entry("listing.lst", {"\r\n", who, "     ", std::to_string(n), "   ", "end"});
    }
  };
  std::thread beside([&] { (*other)->run([&] { append_all("B"); }); });
  run_program([&] { append_all("A"); });
  beside.join();

  std::ifstream in(directory / "listing.lst", std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  const std::string text = contents.str();
  ASSERT_EQ(text.rfind("\r\nolder", 0), 0u);
  std::map<char, std::vector<int>> numbers;  // of the whole entries, by machine, as they lie
  std::size_t cut = 0;
  for (std::size_t at = std::string("\r\nolder").size(); at < text.size();) {
    ASSERT_EQ(text.compare(at, 2, "\r\n"), 0) << "at byte " << at;
    const std::size_t end = std::min(text.find("\r\n", at + 2), text.size());
    const std::string line = text.substr(at + 2, end - at - 2);
    int number = -1;
    char end_word[4] = {};
    if (line.size() > 8 && (line[0] == 'A' || line[0] == 'B') &&
        std::sscanf(line.c_str() + 1, "     %d   %3s", &number, end_word) == 2 &&
        line == std::string(1, line[0]) + "     " + std::to_string(number) + "   end") {
      numbers[line[0]].push_back(number);
    } else {
      ++cut;
    }
    at = end;
  }
  EXPECT_EQ(cut, 0u) << "entries that are not whole";
  std::vector<int> all(Entries);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(numbers['A'], all);
  EXPECT_EQ(numbers['B'], all);
}

// A file the disk does not take whole is told once for its kind (directory and extension),
// with the reason, until a file of that kind is saved whole again.
TEST_F(DosFilesTest, AFileNotSavedWholeIsToldOncePerKindUntilOneIsSaved) {
  const auto disk = std::make_shared<testing_support::LimitedDisk>();
  std::vector<std::string> told;
  config.disk_space = disk;
  config.disk_notices = [&told](const std::string& line) { told.push_back(line); };
  std::filesystem::create_directory(directory / "check2");
  std::filesystem::create_directory(directory / "check2" / "busy.tmp");
  const std::string bytes(100, 'x');
  const struct {
    const char* what;
    const char* name;
    std::optional<std::uint64_t> room;
    std::vector<std::string> told;
  } cases[] = {
      {"a full disk",
       "check2\\03071405.tmp",
       10,
       {"the PC's file check2/03071405.tmp could not be saved: No space left on device"}},
      {"the same kind again", "check2\\03071406.tmp", 0, {}},
      {"another kind",
       "listing.lst",
       0,
       {"the PC's file listing.lst could not be saved: No space left on device"}},
      {"one of the kind saved whole", "check2\\03071407.tmp", std::nullopt, {}},
      {"a name that cannot be created",
       "check2\\busy.tmp",
       std::nullopt,
       {"the PC's file check2/busy.tmp could not be saved: Is a directory"}},
      {"saved whole", "check2\\03071408.tmp", std::nullopt, {}},
      {"full again",
       "check2\\03071409.tmp",
       99,
       {"the PC's file check2/03071409.tmp could not be saved: No space left on device"}},
  };
  run_program([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      told.clear();
      disk->set_room(c.room);
      if (const std::optional<std::uint16_t> handle = pc::dos::create_file(c.name)) {
        pc::dos::write_file(*handle, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
        pc::dos::close_file(*handle);
      }
      EXPECT_EQ(told, c.told);
    }
  });
}

}  // namespace
