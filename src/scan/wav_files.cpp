/*
 * Turns sound files on disk into plain sample bytes, reporting each failure as a message that
 * names the file. Both path-taking readers load the whole file first. A pattern file is then
 * accepted on its size alone and its samples are cut out at a fixed offset, while a recording has
 * its RIFF chunks walked until the data chunk turns up. The format chunk met on that walk decides
 * whether the data is accepted, so it has to come first.
 */
#include "scan/wav_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace scan {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t PcmFormat = 1;
constexpr std::size_t RiffHeaderBytes = 12;
constexpr std::size_t ChunkHeaderBytes = 8;
constexpr std::size_t FormatChunkBytes = 16;

common::Result<Bytes> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return common::Result<Bytes>::failure("cannot read " + path + ": " + std::strerror(errno));
  }
  Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    return common::Result<Bytes>::failure("cannot read " + path + ": " + std::strerror(errno));
  }
  return bytes;
}

// Reads an unsigned number of up to 4 bytes, least significant byte first. The caller must make
// sure that offset + width lies within the bytes, as nothing is checked here.
std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t offset,
                            std::size_t width) {
  std::uint32_t value = 0;
  // Runs from the last byte down to the first, so the most significant one is shifted furthest: 00
  // 18 00 00 gives 0, 0, 0x18, then 0x1800, which is 6144. The test comes before the decrement, so
  // the body still sees index 0 although the counter is unsigned.
  for (std::size_t byte = width; byte-- > 0;) {
    value = (value << 8) | bytes[offset + byte];
  }
  return value;
}

// Only the tag's length bounds the comparison, so the caller must ensure that many bytes exist
// from the offset on.
bool has_tag(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
  return std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char expected, std::uint8_t actual) {
                      return static_cast<std::uint8_t>(expected) == actual;
                    });
}

struct SoundFormat {
  std::uint32_t format_tag;
  std::uint32_t channels;
  std::uint32_t rate_hz;
  std::uint32_t bits;
};

std::string describe(const SoundFormat& format) {
  std::string text =
      format.format_tag == PcmFormat ? "PCM" : "format " + std::to_string(format.format_tag);
  text += ", " + std::to_string(format.bits) + "-bit";
  text += format.channels == 1 ? ", mono" : ", " + std::to_string(format.channels) + " channels";
  return text + ", " + std::to_string(format.rate_hz) + " Hz";
}

}  // namespace

common::Result<kernels::PatternSamples> read_pattern_file(const std::string& path) {
  using PatternResult = common::Result<kernels::PatternSamples>;
  common::Result<Bytes> bytes = read_file(path);
  if (!bytes) {
    return PatternResult::failure(bytes.error());
  }
  if (bytes->size() != PatternFileBytes) {
    return PatternResult::failure(path + " is not a pattern file: it has " +
                                  std::to_string(bytes->size()) +
                                  " bytes, a pattern file has exactly 18476");
  }
  kernels::PatternSamples samples;
  std::copy_n(bytes->begin() + PatternHeaderBytes, samples.size(), samples.begin());
  return samples;
}

common::Result<Bytes> read_recording(const std::string& path) {
  common::Result<Bytes> bytes = read_file(path);
  if (!bytes) {
    return bytes;
  }
  return recording_samples(*bytes, path);
}

common::Result<Bytes> recording_samples(std::span<const std::uint8_t> file,
                                        const std::string& name) {
  using SamplesResult = common::Result<Bytes>;
  // The size test must stay first: it guarantees the 12 bytes that the two tag comparisons read.
  // The RIFF size field at offset 4 is not consulted.
  if (file.size() < RiffHeaderBytes || !has_tag(file, 0, "RIFF") || !has_tag(file, 8, "WAVE")) {
    return SamplesResult::failure(name + " is not a WAV file");
  }
  std::optional<SoundFormat> format;
  // Chunks follow one another, each padded to an even length; unknown ones are skipped.
  for (std::size_t offset = RiffHeaderBytes; offset + ChunkHeaderBytes <= file.size();) {
    const std::uint32_t chunk_bytes = little_endian(file, offset + 4, 4);
    const std::size_t body = offset + ChunkHeaderBytes;
    // Cannot wrap below zero, because the loop condition has already placed the whole chunk header
    // inside the file.
    const std::size_t available = file.size() - body;
    if (has_tag(file, offset, "fmt ")) {
      // Both the announced size and the bytes really present must cover 16 bytes, since the last
      // field read below ends at body + 16.
      if (chunk_bytes < FormatChunkBytes || available < FormatChunkBytes) {
        return SamplesResult::failure(name + " is not a WAV file: its format chunk is too short");
      }
      format = SoundFormat{little_endian(file, body, 2), little_endian(file, body + 2, 2),
                           little_endian(file, body + 4, 4), little_endian(file, body + 14, 2)};
    } else if (has_tag(file, offset, "data")) {
      if (!format) {
        return SamplesResult::failure(name + " is not a WAV file: no format chunk before its data");
      }
      if (format->format_tag != PcmFormat || format->channels != 1 ||
          format->rate_hz != kernels::SampleRateHz || format->bits != 8) {
        return SamplesResult::failure(
            name + " is " + describe(*format) +
            ": only 8-bit unsigned mono PCM at 6144 Hz can be searched so far");
      }
      // Tested after the format, so a truncated file of an unsupported format is reported for its
      // format. It also keeps the copy below inside the file; a data chunk of zero bytes yields an
      // empty result, not a failure.
      if (chunk_bytes > available) {
        return SamplesResult::failure(name + " is cut short: its data chunk announces " +
                                      std::to_string(chunk_bytes) + " bytes, the file holds " +
                                      std::to_string(available));
      }
      return Bytes(file.begin() + static_cast<std::ptrdiff_t>(body),
                   file.begin() + static_cast<std::ptrdiff_t>(body + chunk_bytes));
    }
    // A skipped chunk that runs past the end leaves nothing to search, so the file is reported as
    // having no data chunk.
    if (chunk_bytes > available) {
      break;
    }
    // An odd size gets one pad byte: a 5-byte chunk at offset 12 has its body at 20, and the next
    // chunk starts at 26.
    offset = body + chunk_bytes + (chunk_bytes & 1);
  }
  return SamplesResult::failure(name + " is not a WAV file: it has no data chunk");
}

}  // namespace scan
