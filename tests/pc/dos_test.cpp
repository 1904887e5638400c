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
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pc/services.h"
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

// Past the host's file-size limit a write comes back short, as on a full disk, and the process
// goes on.
TEST_F(DosFilesTest, WritePastTheFileSizeLimitStopsShort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto write_under_limit = [this] {
    const rlimit limit{10'240, 10'240};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::uint16_t written = 0;
    std::uint16_t after = 0;
    run_program([&] {
      const std::vector<std::uint8_t> bytes(18'476, 0x80);
      const std::uint16_t handle = *pc::dos::create_file("pattern1.tmp");
      written = pc::dos::write_file(handle, bytes.data(), 18'476);
      after = pc::dos::write_file(handle, bytes.data(), 100);
      pc::dos::close_file(handle);
    });
    std::_Exit(written == 10'240 && after == 0 ? 0 : 1);
  };
  EXPECT_EXIT(write_under_limit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
