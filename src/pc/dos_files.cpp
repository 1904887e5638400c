#include "pc/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <utility>

namespace pc {

namespace {

constexpr int NoFile = -1;
constexpr mode_t NewFileMode = 0644;
constexpr mode_t NewDirectoryMode = 0755;
// Appended bytes kept at most before they are written: far more than a log entry.
constexpr std::size_t MostPendingBytes = 64 * 1024;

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
common::Result<int> open_regular(int directory_fd, const std::string& path, int flags,
                                 mode_t mode = 0) {
  const int fd =
      ::openat(directory_fd, path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    return common::Result<int>::failure(std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return common::Result<int>::failure("it is not a regular file");
  }
  return fd;
}

// The kind of a file, as failures are told: its directory and extension ("check2/*.tmp").
std::string kind_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  const std::string extension =
      dot == std::string::npos || dot < name_start ? std::string() : path.substr(dot);
  return path.substr(0, name_start) + "*" + extension;
}

bool set_append(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_APPEND : flags & ~O_APPEND) == 0;
}

}  // namespace

DosFiles::DosFiles(int directory_fd, std::shared_ptr<DiskSpace> disk_space, DiskNotices notices)
    : directory_fd_(directory_fd),
      disk_space_(std::move(disk_space)),
      notices_(std::move(notices)) {
  // A write past the host's file-size limit fails with EFBIG, as a full disk does, instead of
  // ending the whole process with SIGXFSZ (and a half-written file behind it).
  std::signal(SIGXFSZ, SIG_IGN);
}

DosFiles::~DosFiles() {
  // The machine is gone: the bytes still go to the files, but nobody is told any more.
  for (OpenFile& open_file : files_) {
    if (open_file.fd != NoFile) {
      close(open_file, false);
    }
  }
  ::close(directory_fd_);
}

bool DosFiles::make_directory(const char* name) {
  return ::mkdirat(directory_fd_, host_path(name).c_str(), NewDirectoryMode) == 0;
}

std::optional<std::uint16_t> DosFiles::adopt(int fd, std::string path, bool writable) {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].fd == NoFile) {
      files_[i] = OpenFile{};
      files_[i].fd = fd;
      files_[i].path = std::move(path);
      files_[i].writable = writable;
      return static_cast<std::uint16_t>(FirstHandle + i);
    }
  }
  ::close(fd);  // too many open files
  return std::nullopt;
}

DosFiles::OpenFile* DosFiles::file(std::uint16_t handle) {
  if (handle < FirstHandle || handle >= FirstHandle + files_.size() ||
      files_[handle - FirstHandle].fd == NoFile) {
    return nullptr;
  }
  return &files_[handle - FirstHandle];
}

std::optional<std::uint16_t> DosFiles::create(const char* name) {
  std::string path = host_path(name);
  const common::Result<int> fd =
      open_regular(directory_fd_, path, O_RDWR | O_CREAT | O_TRUNC, NewFileMode);
  if (!fd) {
    tell_failure(path, fd.error());
    return std::nullopt;
  }
  return adopt(*fd, std::move(path), true);
}

std::optional<std::uint16_t> DosFiles::open(const char* name, OpenMode mode) {
  int flags = O_RDONLY;
  if (mode == OpenMode::WriteOnly) {
    flags = O_WRONLY;
  } else if (mode == OpenMode::ReadWrite) {
    flags = O_RDWR;
  }
  std::string path = host_path(name);
  const common::Result<int> fd = open_regular(directory_fd_, path, flags);
  if (!fd) {
    return std::nullopt;  // the program's way of asking whether a file is there
  }
  return adopt(*fd, std::move(path), mode != OpenMode::ReadOnly);
}

std::uint16_t DosFiles::read(std::uint16_t handle, void* buffer, std::uint16_t count) {
  OpenFile* open_file = file(handle);
  if (open_file == nullptr) {
    return 0;
  }
  flush(*open_file);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(open_file->fd, static_cast<char*>(buffer) + done, count - done);
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::uint16_t>(done);
}

std::uint16_t DosFiles::write(std::uint16_t handle, const void* buffer, std::uint16_t count) {
  OpenFile* open_file = file(handle);
  if (open_file == nullptr) {
    return 0;
  }
  const std::size_t room = disk_space_ ? disk_space_->take(count) : count;
  if (room < count && open_file->error == 0) {
    open_file->error = ENOSPC;
  }
  const char* bytes = static_cast<const char*>(buffer);
  if (!open_file->appending) {
    return static_cast<std::uint16_t>(write_through(*open_file, bytes, room));
  }
  if (open_file->pending.size() + room > MostPendingBytes) {
    flush(*open_file);
  }
  open_file->pending.insert(open_file->pending.end(), bytes, bytes + room);
  return static_cast<std::uint16_t>(room);
}

std::size_t DosFiles::write_through(OpenFile& open_file, const char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(open_file.fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // A full disk or the file-size limit: DOS reports the short count.
      if (open_file.error == 0) {
        open_file.error = n < 0 ? errno : ENOSPC;
      }
      break;
    }
    done += static_cast<std::size_t>(n);
    open_file.written = true;
  }
  return done;
}

bool DosFiles::flush(OpenFile& open_file) {
  if (open_file.pending.empty()) {
    return true;
  }
  const std::vector<char> pending = std::exchange(open_file.pending, {});
  return write_through(open_file, pending.data(), pending.size()) == pending.size();
}

std::optional<std::uint32_t> DosFiles::seek(std::uint16_t handle, std::int32_t offset,
                                            SeekOrigin origin) {
  OpenFile* open_file = file(handle);
  if (open_file == nullptr) {
    return std::nullopt;
  }
  flush(*open_file);
  int whence = SEEK_SET;
  if (origin == SeekOrigin::Current) {
    whence = SEEK_CUR;
  } else if (origin == SeekOrigin::End) {
    whence = SEEK_END;
  }
  const bool to_the_end = open_file->writable && origin == SeekOrigin::End && offset == 0;
  if (to_the_end != open_file->appending) {
    open_file->appending = set_append(open_file->fd, to_the_end) && to_the_end;
  }
  const off_t position = ::lseek(open_file->fd, offset, whence);
  // DOS reports a position in 32 bits: one beyond that is an error, never a smaller number.
  if (position < 0 || position > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(position);
}

bool DosFiles::close(std::uint16_t handle) {
  OpenFile* open_file = file(handle);
  return open_file != nullptr && close(*open_file, true);
}

bool DosFiles::close(OpenFile& open_file, bool tell) {
  bool closed = flush(open_file);
  if (::close(std::exchange(open_file.fd, NoFile)) != 0) {
    closed = false;
    open_file.error = open_file.error == 0 ? errno : open_file.error;
  }
  const bool whole = open_file.error == 0;
  if (!whole && tell) {
    tell_failure(open_file.path, std::strerror(open_file.error));
  } else if (whole && open_file.written) {
    failing_kinds_.erase(kind_of(open_file.path));
  }
  open_file = OpenFile{};
  return closed;
}

void DosFiles::close_all() {
  for (OpenFile& open_file : files_) {
    if (open_file.fd != NoFile) {
      close(open_file, true);
    }
  }
}

bool DosFiles::rename(const char* old_name, const char* new_name) {
  return ::renameat(directory_fd_, host_path(old_name).c_str(), directory_fd_,
                    host_path(new_name).c_str()) == 0;
}

bool DosFiles::remove(const char* name) {
  return ::unlinkat(directory_fd_, host_path(name).c_str(), 0) == 0;
}

void DosFiles::tell_failure(const std::string& path, const std::string& reason) {
  if (notices_ && failing_kinds_.insert(kind_of(path)).second) {
    notices_("the PC's file " + path + " could not be saved: " + reason);
  }
}

}  // namespace pc
