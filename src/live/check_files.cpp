#include "live/check_files.h"

#include <cstring>

#include "console/number_output.h"
#include "patterns/pattern_files.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace live {

namespace {

// Offsets into "checkK\MMDDHHMM.wav". Pattern 2 on 3 April at 09:05 gives "check2\04030905.wav";
// "check" and the separator are not written by make_check_file_name, so the buffer must already
// hold them.
constexpr std::size_t DirectoryDigitPosition = 5;
constexpr std::size_t SeparatorPosition = 6;
constexpr std::size_t MonthPosition = 7;
constexpr std::size_t DayPosition = 9;
constexpr std::size_t HourPosition = 11;
constexpr std::size_t MinutePosition = 13;
constexpr std::size_t ExtensionPosition = 15;
constexpr char Extension[] = ".wav";
// The longest ending, "-999.wav" with its zero byte, takes 9 bytes from offset 15, so the path
// needs room for 24.
constexpr std::uint16_t LastSuffix = 999;

bool exists(const char* path) {
  const std::optional<std::uint16_t> handle = pc::dos::open_file(path, pc::OpenMode::ReadOnly);
  if (handle) {
    pc::dos::close_file(*handle);
  }
  return handle.has_value();
}

// Puts "-N" (N from 2) before the extension until the name is free; false when none is.
bool choose_free_name(char* path) {
  char* suffix = path + ExtensionPosition;
  // Cuts off a "-N" that an earlier write left in the same buffer.
  std::memcpy(suffix, Extension, sizeof Extension);
  // Each test is of the name the previous round built: the plain one at n = 2, "-2" at n = 3. At n
  // = 1000 even "-999" was taken.
  for (std::uint16_t n = 2; exists(path); ++n) {
    if (n > LastSuffix) {
      return false;
    }
    suffix[0] = '-';
    char* end = console::format_decimal_zero(n, 1, suffix + 1);
    std::memcpy(end, Extension, sizeof Extension);
  }
  return true;
}

}  // namespace

void make_check_file_name(std::uint8_t pattern) {
  char* path = state::app().comparison.check_file_path.data();
  path[DirectoryDigitPosition] = static_cast<char>('0' + pattern);
  const pc::DosDate date = pc::dos::get_date();
  console::format_decimal_zero(date.month, 2, path + MonthPosition);
  console::format_decimal_zero(date.day, 2, path + DayPosition);
  const pc::DosTime time = pc::dos::get_time();
  console::format_decimal_zero(time.hour, 2, path + HourPosition);
  console::format_decimal_zero(time.minute, 2, path + MinutePosition);
  std::memcpy(path + ExtensionPosition, Extension, sizeof Extension);
}

void write_check_file() {
  char* path = state::app().comparison.check_file_path.data();
  if (!choose_free_name(path)) {
    return;
  }
  // The directory may have gone during the run: make it again ("checkK" ends at the separator;
  // where it is there, the make fails and nothing changes).
  path[SeparatorPosition] = '\0';
  pc::dos::make_directory(path);
  path[SeparatorPosition] = '\\';
  // A block that cannot be saved whole (a full disk) leaves no file; the detection stays counted
  // and logged.
  patterns::save_wav_file(path, state::last_block_copy());
}

}  // namespace live
