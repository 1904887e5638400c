#include "patterns/pattern_files.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "pc/services.h"
#include "state/app_state.h"

namespace patterns {

namespace {

constexpr std::uint16_t HeaderBytes = static_cast<std::uint16_t>(state::WavHeaderBytes);
constexpr std::uint16_t SampleBytes = static_cast<std::uint16_t>(sizeof(state::PatternSamples));
// 44 + 18,432 = 18,476 bytes; each part fits the 16-bit count of a single write.
constexpr std::uint32_t PatternFileBytes = HeaderBytes + SampleBytes;

// The longest name saved here: a check file's path with its "-N".
using FileName = std::array<char, state::CheckFilePathCapacity>;
static_assert(state::PatternFileNameLength <= std::tuple_size_v<FileName>);

// The new file is written beside the old one under this name: "patternN.tmp",
// "checkK\MMDDHHMM.tmp".
FileName temporary_name(const char* name) {
  FileName temporary{};
  std::strncpy(temporary.data(), name, temporary.size() - 1);
  char* extension = std::strrchr(temporary.data(), '.');
  assert(extension != nullptr && std::strlen(extension) == 4);
  std::memcpy(extension + 1, "tmp", 3);
  return temporary;
}

// Writes the header and the samples into a new file; false when any of it is missing.
bool write_whole_file(const char* name, const state::PatternSamples& samples) {
  state::AppState& app = state::app();
  const std::optional<std::uint16_t> handle = pc::dos::create_file(name);
  if (!handle) {
    return false;
  }
  app.files.file_handle = *handle;
  const bool whole =
      pc::dos::write_file(app.files.file_handle, app.files.wav_header_template.data(),
                          HeaderBytes) == HeaderBytes &&
      pc::dos::write_file(app.files.file_handle, samples.data(), SampleBytes) == SampleBytes;
  return pc::dos::close_file(app.files.file_handle) && whole;
}

}  // namespace

bool save_wav_file(const char* name, const state::PatternSamples& samples) {
  // Written aside and renamed over the old file, so that a full disk or a failed write leaves
  // the previous file as it was, and no short file under the name.
  const FileName temporary = temporary_name(name);
  if (!write_whole_file(temporary.data(), samples) ||
      !pc::dos::rename_file(temporary.data(), name)) {
    pc::dos::delete_file(temporary.data());
    return false;
  }
  return true;
}

void write_pattern_file(const char* name) {
  save_wav_file(name, state::app().pattern_buffer());
}

void read_pattern_file(const char* name) {
  state::AppState& app = state::app();
  const std::optional<std::uint16_t> handle = pc::dos::open_file(name, pc::OpenMode::ReadOnly);
  // When the file does not open, pattern_buffer keeps its earlier samples.
  if (!handle) {
    return;
  }
  app.files.file_handle = *handle;
  pc::dos::seek_file(app.files.file_handle, HeaderBytes, pc::SeekOrigin::Start);
  pc::dos::read_file(app.files.file_handle, app.pattern_buffer().data(), SampleBytes);
  pc::dos::close_file(app.files.file_handle);
}

bool pattern_file_valid(const char* name) {
  state::AppState& app = state::app();
  const std::optional<std::uint16_t> handle = pc::dos::open_file(name, pc::OpenMode::ReadOnly);
  if (!handle) {
    return false;
  }
  app.files.file_handle = *handle;
  // Moving 0 bytes from the end yields the end position, which is the file's length.
  const std::optional<std::uint32_t> size =
      pc::dos::seek_file(app.files.file_handle, 0, pc::SeekOrigin::End);
  pc::dos::close_file(app.files.file_handle);
  // An empty size, from a failed seek, compares unequal and so counts as invalid.
  return size == PatternFileBytes;
}

void refresh_pattern_availability() {
  state::AppState& app = state::app();
  // One bit for each of the three patterns, all set until a file proves bad. If only the second
  // fails, k is 1, bit is 2 and 5 remains.
  app.menu.patterns_present = 7;
  for (std::size_t k = 0; k < app.files.pattern_file_names.size(); ++k) {
    if (!pattern_file_valid(app.files.pattern_file_names[k].data())) {
      const auto bit = static_cast<std::uint8_t>(1U << k);
      app.menu.patterns_present = static_cast<std::uint8_t>(app.menu.patterns_present & ~bit);
      // Bits are only cleared here: a pattern whose file comes back is present again but not
      // selected.
      app.menu.comparison_mask = static_cast<std::uint8_t>(app.menu.comparison_mask & ~bit);
    }
  }
}

}  // namespace patterns
