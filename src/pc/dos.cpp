/*
 * Provides DOS services on top of the host system and the rest of the machine. Console calls go to
 * the BIOS, dates and times come from the machine's wall clock, and file calls become POSIX calls
 * relative to one directory descriptor. Open files sit in a fixed table whose slots hold host
 * descriptors; a DOS handle is the slot index plus FirstFileHandle. Opening goes through
 * open_regular and then adopt, and later calls map the handle back with host_fd.
 */
#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "pc/machine.h"

namespace pc {

namespace {

constexpr char TextTerminator = '$';
constexpr int NoFile = -1;
constexpr mode_t NewFileMode = 0644;
constexpr mode_t NewDirectoryMode = 0755;

// Turns DOS separators into host ones, so DATA\A.TXT becomes DATA/A.TXT. Letter case is kept.
std::string host_path(const char* name) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') {
      c = '/';
    }
  }
  return path;
}

// The program's files are regular files or nothing. The open never blocks (a FIFO would wait
// for its other end) and anything that is not a regular file (a FIFO, a device, a directory)
// fails as a file that cannot be opened does.
int open_regular(int directory_fd, const char* name, int flags, mode_t mode = 0) {
  const int fd = ::openat(directory_fd, host_path(name).c_str(),
                          flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    return NoFile;
  }
  // The type is checked on the open descriptor, not the name, so the answer concerns the very file
  // that was opened. O_NONBLOCK served only the open and is cleared again, so that later reads and
  // writes behave normally.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return NoFile;
  }
  return fd;
}

}  // namespace

// Takes over directory_fd, which the destructor closes. A null disk_space means no limit beyond
// the host's own.
Dos::Dos(Machine& machine, int directory_fd, std::shared_ptr<DiskSpace> disk_space)
    : machine_(machine), directory_fd_(directory_fd), disk_space_(std::move(disk_space)) {
  files_.fill(NoFile);
  // A write past the host's file-size limit fails with EFBIG, as a full disk does, instead of
  // ending the whole process with SIGXFSZ (and a half-written file behind it).
  std::signal(SIGXFSZ, SIG_IGN);
}

Dos::~Dos() {
  close_all();
  ::close(directory_fd_);
}

void Dos::print_text(const char* text) {
  // The text must contain the terminator, since nothing else ends the loop; the terminator itself
  // is not printed.
  for (const char* c = text; *c != TextTerminator; ++c) {
    machine_.bios().teletype(static_cast<std::uint8_t>(*c));
  }
}

void Dos::display_output(std::uint8_t character) {
  machine_.bios().teletype(character);
}

void Dos::direct_console_output(std::uint8_t character) {
  machine_.bios().teletype(character);
}

bool Dos::input_status() {
  // This counts as a BIOS keyboard poll, so in virtual time a program looping here while no key is
  // waiting still moves the clock.
  return machine_.bios().keystroke_status().has_value();
}

void Dos::flush_keyboard() {
  // Draining comes first: keys already sent but not yet handled would otherwise reach the buffer
  // after the flush and survive it.
  machine_.bios().drain_keyboard();
  machine_.bios().keyboard().flush();
}

InterruptHandler Dos::get_vector(std::uint8_t vector) const {
  return machine_.vectors()[vector];
}

void Dos::set_vector(std::uint8_t vector, InterruptHandler handler) {
  machine_.vectors()[vector] = handler;
}

DosDate Dos::get_date() const {
  // One clock reading supplies all the fields, so they cannot straddle midnight.
  const CivilTime now = machine_.wall_clock().now();
  return DosDate{static_cast<std::uint16_t>(now.year), static_cast<std::uint8_t>(now.month),
                 static_cast<std::uint8_t>(now.day), static_cast<std::uint8_t>(day_of_week(now))};
}

DosTime Dos::get_time() const {
  const CivilTime now = machine_.wall_clock().now();
  return DosTime{static_cast<std::uint8_t>(now.hour), static_cast<std::uint8_t>(now.minute),
                 static_cast<std::uint8_t>(now.second), static_cast<std::uint8_t>(now.hundredths)};
}

bool Dos::make_directory(const char* name) {
  return mkdirat(directory_fd_, host_path(name).c_str(), NewDirectoryMode) == 0;
}

// Takes ownership of fd and returns its DOS handle. A negative fd passes through as a failure, so
// callers need not check the open themselves. The lowest free slot is used, so a closed handle's
// number can soon be given out again.
std::optional<std::uint16_t> Dos::adopt(int fd) {
  if (fd < 0) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i] == NoFile) {
      files_[i] = fd;
      return static_cast<std::uint16_t>(FirstFileHandle + i);
    }
  }
  ::close(fd);  // too many open files
  return std::nullopt;
}

int Dos::host_fd(std::uint16_t handle) const {
  // A handle outside the table gives NoFile, as does one whose slot is empty, so callers have a
  // single failure to test.
  if (handle < FirstFileHandle || handle >= FirstFileHandle + files_.size()) {
    return NoFile;
  }
  return files_[handle - FirstFileHandle];
}

std::optional<std::uint16_t> Dos::create_file(const char* name) {
  // An existing file is emptied, and the handle can both read and write.
  return adopt(open_regular(directory_fd_, name, O_RDWR | O_CREAT | O_TRUNC, NewFileMode));
}

std::optional<std::uint16_t> Dos::open_file(const char* name, OpenMode mode) {
  int flags = O_RDONLY;
  if (mode == OpenMode::WriteOnly) {
    flags = O_WRONLY;
  } else if (mode == OpenMode::ReadWrite) {
    flags = O_RDWR;
  }
  return adopt(open_regular(directory_fd_, name, flags));
}

std::uint16_t Dos::read_file(std::uint16_t handle, void* buffer, std::uint16_t count) {
  const int fd = host_fd(handle);
  std::size_t done = 0;
  // One host read may return fewer bytes than asked, so the loop goes on until the count is met.
  // End of file and errors both stop it, and the caller sees just the short count; an unusable
  // handle gives 0.
  while (fd != NoFile && done < count) {
    const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::uint16_t>(done);
}

std::uint16_t Dos::write_file(std::uint16_t handle, const void* buffer, std::uint16_t count) {
  const int fd = host_fd(handle);
  // The disk's allowance is taken before writing and caps the request: if 512 bytes are asked for
  // and 100 fit, at most 100 are written and reported.
  const std::size_t wanted = disk_space_ ? disk_space_->take(count) : count;
  std::size_t done = 0;
  while (fd != NoFile && done < wanted) {
    const ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, wanted - done);
    if (n <= 0) {
      break;  // a full disk: DOS reports the short count
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::uint16_t>(done);
}

std::optional<std::uint32_t> Dos::seek_file(std::uint16_t handle, std::int32_t offset,
                                            SeekOrigin origin) {
  const int fd = host_fd(handle);
  if (fd == NoFile) {
    return std::nullopt;
  }
  int whence = SEEK_SET;
  if (origin == SeekOrigin::Current) {
    whence = SEEK_CUR;
  } else if (origin == SeekOrigin::End) {
    whence = SEEK_END;
  }
  // The offset is signed: -10 from the end of a 100-byte file gives position 90.
  const off_t position = ::lseek(fd, offset, whence);
  // DOS reports a position in 32 bits: one beyond that is an error, never a smaller number.
  if (position < 0 || position > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(position);
}

bool Dos::close_file(std::uint16_t handle) {
  const int fd = host_fd(handle);
  if (fd == NoFile) {
    return false;
  }
  // The slot is freed before the host close, so the handle is gone even if that close reports an
  // error.
  files_[handle - FirstFileHandle] = NoFile;
  return ::close(fd) == 0;
}

bool Dos::rename_file(const char* old_name, const char* new_name) {
  return renameat(directory_fd_, host_path(old_name).c_str(), directory_fd_,
                  host_path(new_name).c_str()) == 0;
}

bool Dos::delete_file(const char* name) {
  // With flags 0, unlinkat removes files but not directories.
  return unlinkat(directory_fd_, host_path(name).c_str(), 0) == 0;
}

void Dos::close_all() {
  for (int& fd : files_) {
    if (fd != NoFile) {
      ::close(fd);
      fd = NoFile;
    }
  }
}

void Dos::terminate(std::uint8_t return_code) {
  close_all();
  // The exception unwinds out of the calling program, so this function does not return to it.
  // Files are closed beforehand, while the table is still in reach.
  throw MachineStop{return_code, false};
}

}  // namespace pc
