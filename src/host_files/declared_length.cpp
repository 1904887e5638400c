#include "host_files/declared_length.h"

#include <array>
#include <cstring>

namespace host_files {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t little32(Bytes bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}
std::uint16_t little16(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint64_t little64(Bytes bytes, std::size_t at) {
  return std::uint64_t{little32(bytes, at)} | std::uint64_t{little32(bytes, at + 4)} << 32;
}
std::uint32_t big32(Bytes bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}
bool tag_at(Bytes bytes, std::size_t at, const char (&tag)[5]) {
  return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

// WAVE format codes whose data chunk holds whole samples of a fixed size.
bool fixed_size_coding(std::uint16_t code) {
  constexpr std::uint16_t Pcm = 1, Float = 3, ALaw = 6, MuLaw = 7;
  return code == Pcm || code == Float || code == ALaw || code == MuLaw;
}

// A chunk size that a writer which could not come back to it leaves open.
bool open_size(std::uint32_t size) {
  return size == 0 || size == 0xFFFF'FFFF || size == 0x7FFF'FFFF;
}

// A RIFF WAV's data chunk, where its size is exact: its sample frames, and the byte after it
// (its pad byte included).
struct RiffData {
  std::int64_t frames = 0;
  std::uint64_t end = 0;
};

std::optional<RiffData> riff_data(Bytes head) {
  constexpr std::uint16_t Extensible = 0xFFFE;
  const bool rf64 = tag_at(head, 0, "RF64");
  if ((!tag_at(head, 0, "RIFF") && !rf64) || !tag_at(head, 8, "WAVE")) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> ds64_data;
  std::uint16_t block_align = 0;
  bool fixed_size = false;
  std::size_t at = 12;
  while (at + 8 <= head.size()) {
    const std::uint32_t size = little32(head, at + 4);
    const std::size_t body = at + 8;
    if (tag_at(head, at, "ds64") && body + 16 <= head.size()) {
      ds64_data = little64(head, body + 8);
    } else if (tag_at(head, at, "fmt ") && size >= 16 && body + 16 <= head.size()) {
      std::uint16_t code = little16(head, body);
      if (code == Extensible && size >= 26 && body + 26 <= head.size()) {
        code = little16(head, body + 24);  // the sub-format's code
      }
      fixed_size = fixed_size_coding(code);
      block_align = little16(head, body + 12);
    } else if (tag_at(head, at, "data")) {
      if (!fixed_size || block_align == 0) {
        return std::nullopt;
      }
      std::uint64_t bytes = size;
      if (rf64 && size == 0xFFFF'FFFF) {
        if (!ds64_data) {
          return std::nullopt;
        }
        bytes = *ds64_data;
      } else if (open_size(size)) {
        return std::nullopt;
      }
      return RiffData{static_cast<std::int64_t>(bytes / block_align), body + bytes + (bytes & 1)};
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> riff_data_frames(Bytes head) {
  const auto data = riff_data(head);
  return data ? std::optional(data->frames) : std::nullopt;
}

std::optional<std::int64_t> riff_recording_bytes(Bytes head) {
  const auto data = riff_data(head);
  if (!data) {
    return std::nullopt;
  }
  // The RIFF chunk's size covers the chunks after the data too (tags, cue points), where it is
  // stated and consistent with the data chunk; an RF64 file ends at its data here.
  const std::uint32_t riff_size = little32(head, 4);
  const std::uint64_t riff_end = 8 + std::uint64_t{riff_size} + (riff_size & 1);
  const bool riff_covers_data =
      !tag_at(head, 0, "RF64") && !open_size(riff_size) && riff_end >= data->end;
  return static_cast<std::int64_t>(riff_covers_data ? riff_end : data->end);
}

std::optional<std::int64_t> mpeg_audio_samples(Bytes head) {
  std::size_t at = 0;
  if (head.size() >= 10 && std::memcmp(head.data(), "ID3", 3) == 0) {
    // ID3v2: a syncsafe size after the ten bytes of its header, and a footer when flagged.
    const std::size_t size = std::size_t{head[6] & 0x7FU} << 21 |
                             std::size_t{head[7] & 0x7FU} << 14 |
                             std::size_t{head[8] & 0x7FU} << 7 | std::size_t{head[9] & 0x7FU};
    at = 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
  }
  if (at + 4 > head.size() || head[at] != 0xFF || (head[at + 1] & 0xE0) != 0xE0) {
    return std::nullopt;
  }
  const unsigned version = (head[at + 1] >> 3) & 3U;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const unsigned layer = (head[at + 1] >> 1) & 3U;    // 1 Layer III
  const bool mono = ((head[at + 3] >> 6) & 3U) == 3;
  if (version == 1 || layer != 1) {
    return std::nullopt;
  }
  const bool mpeg1 = version == 3;
  const std::size_t side_info = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  const std::size_t tag = at + 4 + side_info;
  if ((!tag_at(head, tag, "Xing") && !tag_at(head, tag, "Info")) || tag + 12 > head.size()) {
    return std::nullopt;
  }
  constexpr std::uint32_t FramesPresent = 1;
  if ((big32(head, tag + 4) & FramesPresent) == 0) {
    return std::nullopt;
  }
  const std::int64_t samples_per_frame = mpeg1 ? 1152 : 576;
  return std::int64_t{big32(head, tag + 8)} * samples_per_frame;
}

std::optional<std::size_t> mpeg_audio_frame_bytes(Bytes frame) {
  // Kilobits per second by bit-rate index: MPEG-1 Layers I, II, III, then MPEG-2 and 2.5
  // Layer I, and Layers II and III.
  constexpr std::array<std::array<int, 15>, 5> KilobitsPerSecond = {{
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
  }};
  constexpr std::array<int, 3> Mpeg1RatesHz = {44100, 48000, 32000};
  if (frame.size() < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0) {
    return std::nullopt;
  }
  const unsigned version = (frame[1] >> 3) & 3U;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const unsigned layer = 4 - ((frame[1] >> 1) & 3U);
  const unsigned bit_rate = frame[2] >> 4;
  const unsigned rate_index = (frame[2] >> 2) & 3U;
  const unsigned padding = (frame[2] >> 1) & 1U;
  if (version == 1 || layer == 4 || bit_rate == 0 || bit_rate == 15 || rate_index == 3) {
    return std::nullopt;
  }
  const bool mpeg1 = version == 3;
  const std::size_t table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
  const long bits_per_second = 1000L * KilobitsPerSecond[table][bit_rate];
  const long rate_hz = Mpeg1RatesHz[rate_index] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
  if (layer == 1) {
    return static_cast<std::size_t>((12 * bits_per_second / rate_hz + padding) * 4);
  }
  const long per_frame = layer == 3 && !mpeg1 ? 72 : 144;
  return static_cast<std::size_t>(per_frame * bits_per_second / rate_hz + padding);
}

bool ogg_ends_whole(Bytes tail) {
  constexpr std::size_t HeaderBytes = 27;
  constexpr std::uint8_t EndOfStream = 0x04;
  // The last page is the one whose header, lacing and body reach exactly to the end.
  for (std::size_t at = tail.size() >= HeaderBytes ? tail.size() - HeaderBytes + 1 : 0; at-- > 0;) {
    if (!tag_at(tail, at, "OggS") || tail[at + 4] != 0) {
      continue;
    }
    const std::size_t segments = tail[at + 26];
    if (at + HeaderBytes + segments > tail.size()) {
      continue;
    }
    std::size_t body = 0;
    for (std::size_t segment = 0; segment < segments; ++segment) {
      body += tail[at + HeaderBytes + segment];
    }
    if (at + HeaderBytes + segments + body == tail.size()) {
      return (tail[at + 5] & EndOfStream) != 0;
    }
  }
  return false;
}

}  // namespace host_files
