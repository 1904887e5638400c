#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "pc/disk_space.h"
#include "pc/dos_files.h"
#include "pc/service_types.h"
#include "pc/time_of_day.h"

namespace pc {

class Machine;

// The ending of a program: DOS terminate, or the machine powered off.
struct MachineStop {
  int exit_code;
  bool powered_off;
};

// The DOS services the program calls, over the BIOS and the host's file system. Files live in
// the machine's directory; names are relative to it and the backslash is the separator.
class Dos {
 public:
  static constexpr std::uint16_t FirstFileHandle = DosFiles::FirstHandle;
  static constexpr std::size_t MaxOpenFiles = DosFiles::MaxOpenFiles;

  Dos(Machine& machine, int directory_fd, std::shared_ptr<DiskSpace> disk_space,
      DiskNotices disk_notices);
  ~Dos() = default;
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Console.
  void print_text(const char* text);  // up to, not including, '$'
  void display_output(std::uint8_t character);
  void direct_console_output(std::uint8_t character);
  bool input_status();
  void flush_keyboard();

  // Interrupt vectors.
  InterruptHandler get_vector(std::uint8_t vector) const;
  void set_vector(std::uint8_t vector, InterruptHandler handler);

  // Date and time.
  DosDate get_date() const;
  DosTime get_time() const;

  // Files (src/pc/dos_files.h). Failures come back as nothing (or false), as DOS reports them
  // with the carry flag.
  bool make_directory(const char* name) { return files_.make_directory(name); }
  std::optional<std::uint16_t> create_file(const char* name) { return files_.create(name); }
  std::optional<std::uint16_t> open_file(const char* name, OpenMode mode) {
    return files_.open(name, mode);
  }
  std::uint16_t read_file(std::uint16_t handle, void* buffer, std::uint16_t count) {
    return files_.read(handle, buffer, count);
  }
  std::uint16_t write_file(std::uint16_t handle, const void* buffer, std::uint16_t count) {
    return files_.write(handle, buffer, count);
  }
  std::optional<std::uint32_t> seek_file(std::uint16_t handle, std::int32_t offset,
                                         SeekOrigin origin) {
    return files_.seek(handle, offset, origin);
  }
  bool close_file(std::uint16_t handle) { return files_.close(handle); }
  bool rename_file(const char* old_name, const char* new_name) {
    return files_.rename(old_name, new_name);
  }
  bool delete_file(const char* name) { return files_.remove(name); }

  [[noreturn]] void terminate(std::uint8_t return_code);

 private:
  Machine& machine_;
  DosFiles files_;
};

}  // namespace pc
