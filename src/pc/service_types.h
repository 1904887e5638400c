#pragma once

#include <cstdint>

// The few types that the program's calls on the machine take and return.
namespace pc {

// An interrupt vector entry: a handler of the program or of the platform, run on the machine
// thread. Saving a "far pointer" saves one of these.
using InterruptHandler = void (*)();

struct CpuidResult {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
};

struct DosDate {
  std::uint16_t year;
  std::uint8_t month;
  std::uint8_t day;
  std::uint8_t day_of_week;  // 0 = Sunday
};

struct DosTime {
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
  std::uint8_t hundredths;
};

enum class OpenMode : std::uint8_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };
enum class SeekOrigin : std::uint8_t { Start = 0, Current = 1, End = 2 };

}  // namespace pc
