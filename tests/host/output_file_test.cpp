// The files that Quorvel writes where it is told (screen dumps, pictures): a regular file, a
// device, or a FIFO, whose reader may be missing, slow or gone.
#include "host/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "support/result_checks.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds Wait = 200ms;

struct Folder {
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-output-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a FIFO's reader does once it has opened the FIFO (the open waits for the writer).
enum class Reader { None, ReadsAll, NeverReads, LeavesAtOnce };

// Runs the reader beside the write; what it read when it reads all.
class FifoReader {
 public:
  FifoReader(const std::filesystem::path& fifo, Reader reader, std::shared_future<void> done) {
    if (reader == Reader::None) {
      return;
    }
    thread_ = std::thread([this, fifo, reader, done] {
      const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      char buffer[4096];
      if (reader == Reader::ReadsAll) {
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
          read_.append(buffer, static_cast<std::size_t>(n));
        }
      } else if (reader == Reader::LeavesAtOnce) {
        ::read(fd, buffer, 1);  // the writer is there
      } else {
        done.wait();  // the FIFO full and never read, until the write has given up
      }
      ::close(fd);
    });
  }
  ~FifoReader() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  std::string read() {
    if (thread_.joinable()) {
      thread_.join();
    }
    return read_;
  }

 private:
  std::thread thread_;
  std::string read_;
};

TEST(OutputFile, AFileADeviceOrAFifoIsWrittenOrRefusedWithItsReasonAndNeverWaitedOnForEver) {
  const Folder folder;
  const std::filesystem::path fifo = folder.path / "fifo";
  const std::string megabyte(1 << 20, 'x');
  const struct {
    const char* what;
    std::filesystem::path path;
    Reader reader;
    std::string bytes;
    std::string problem;  // after "cannot write the screen dump PATH: "; empty: written
  } cases[] = {
      {"a new file", folder.path / "screen.txt", Reader::None, "the screen\n", ""},
      {"a missing folder", folder.path / "missing" / "screen.txt", Reader::None, "x",
       "No such file or directory"},
      {"a full disk", "/dev/full", Reader::None, "x", "No space left on device"},
      {"a FIFO that nobody reads", fifo, Reader::None, "x",
       "it is a FIFO that no process opened for reading within 0.2 s"},
      {"a FIFO whose reader reads it all", fifo, Reader::ReadsAll, megabyte, ""},
      {"a FIFO whose reader stops reading", fifo, Reader::NeverReads, megabyte,
       "its reader took nothing for 0.2 s"},
      {"a FIFO whose reader goes away", fifo, Reader::LeavesAtOnce, megabyte, "Broken pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::promise<void> written;
    FifoReader reader(fifo, c.reader, written.get_future().share());
    const auto started = std::chrono::steady_clock::now();
    const auto dumped = host::write_output_file(c.path.string(), c.bytes, "the screen dump", Wait);
    written.set_value();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "waited far past its limit";
    if (c.problem.empty()) {
      EXPECT_TRUE(testing_support::done(dumped));
      EXPECT_EQ(c.reader == Reader::None ? contents(c.path) : reader.read(), c.bytes);
    } else {
      EXPECT_TRUE(testing_support::failed_with(
          dumped, "cannot write the screen dump " + c.path.string() + ": " + c.problem));
    }
  }
}

}  // namespace
