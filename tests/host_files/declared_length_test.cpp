// What a file's own bytes say of its length: the cases a writer leaves open, and headers that
// do not say.
#include "host_files/declared_length.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}
void put_tag(Bytes& bytes, const char* tag) {
  for (int at = 0; at < 4; ++at) {
    bytes.push_back(static_cast<std::uint8_t>(tag[at]));
  }
}
void put_bytes(Bytes& bytes, std::initializer_list<int> values) {
  for (const int value : values) {
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
}

// A WAV header of `code` (1 PCM, 3 float, 0x55 MP3) with 4-byte sample frames, 56 bytes (92 as
// RF64) before its data.
Bytes wav_header(std::uint16_t code, std::uint32_t data_bytes, bool rf64 = false,
                 std::uint64_t ds64_data = 0, std::uint32_t riff_bytes = 0xFFFF'FFFF) {
  Bytes bytes;
  put_tag(bytes, rf64 ? "RF64" : "RIFF");
  put32(bytes, riff_bytes);
  put_tag(bytes, "WAVE");
  if (rf64) {
    put_tag(bytes, "ds64");
    put32(bytes, 28);
    put32(bytes, 0);
    put32(bytes, 0);  // RIFF size
    put32(bytes, static_cast<std::uint32_t>(ds64_data));
    put32(bytes, static_cast<std::uint32_t>(ds64_data >> 32));
    put32(bytes, 0);
    put32(bytes, 0);  // sample count
    put32(bytes, 0);  // table length
  }
  put_tag(bytes, "fmt ");
  put32(bytes, 16);
  put_bytes(bytes, {code & 0xFF, code >> 8, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0});
  put_tag(bytes, "LIST");
  put32(bytes, 3);  // odd: padded to 4
  put_bytes(bytes, {'a', 'b', 'c', 0});
  put_tag(bytes, "data");
  put32(bytes, data_bytes);
  return bytes;
}

TEST(DeclaredLength, WavDataChunkInFramesUnlessLeftOpenOrNotPcm) {
  struct Case {
    const char* name;
    Bytes head;
    std::optional<std::int64_t> frames;
  };
  const Bytes pcm = wav_header(1, 4000);
  const Case cases[] = {
      {"PCM", pcm, 1000},
      {"float", wav_header(3, 4002), 1000},
      {"left open as all ones", wav_header(1, 0xFFFF'FFFF), std::nullopt},
      {"left open as zero", wav_header(1, 0), std::nullopt},
      {"MP3 inside", wav_header(0x55, 4000), std::nullopt},
      {"RF64", wav_header(1, 0xFFFF'FFFF, true, 40'000'000'000), 10'000'000'000},
      {"cut before the data chunk", Bytes(pcm.begin(), pcm.end() - 10), std::nullopt},
      {"not RIFF", Bytes(64, 0), std::nullopt},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(host_files::riff_data_frames(test_case.head), test_case.frames) << test_case.name;
  }
}

// An MP3's first frame after an ID3 tag: LAME's Info frame with its count of frames.
Bytes mp3_start(bool id3, const char* tag, std::uint32_t flags) {
  Bytes bytes;
  if (id3) {
    put_bytes(bytes, {'I', 'D', '3', 4, 0, 0, 0, 0, 1, 0});  // 128 bytes of tag
    for (int at = 0; at < 128; ++at) {
      bytes.push_back(0);
    }
  }
  put_bytes(bytes, {0xFF, 0xFB, 0x90, 0x44});  // MPEG-1 Layer III, joint stereo
  for (int at = 0; at < 32; ++at) {
    bytes.push_back(0);  // its side information
  }
  put_tag(bytes, tag);
  for (const std::uint32_t value : {flags, 116U}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  return bytes;
}

TEST(DeclaredLength, Mp3InfoFrameCountsFramesOfItsLayer) {
  EXPECT_EQ(host_files::mpeg_audio_samples(mp3_start(true, "Info", 0x0F)), 116 * 1152);
  EXPECT_EQ(host_files::mpeg_audio_samples(mp3_start(false, "Xing", 0x01)), 116 * 1152);
  EXPECT_EQ(host_files::mpeg_audio_samples(mp3_start(false, "Xing", 0x0E)), std::nullopt);
  EXPECT_EQ(host_files::mpeg_audio_samples(mp3_start(false, "LAME", 0x0F)), std::nullopt);
  // 128 kbit/s at 44.1 kHz: 417 bytes, 418 padded; 8 kbit/s MPEG-2.5 at 8 kHz: 72 bytes.
  EXPECT_EQ(host_files::mpeg_audio_frame_bytes(Bytes{0xFF, 0xFB, 0x90, 0xC4}), 417u);
  EXPECT_EQ(host_files::mpeg_audio_frame_bytes(Bytes{0xFF, 0xFB, 0x92, 0xC4}), 418u);
  EXPECT_EQ(host_files::mpeg_audio_frame_bytes(Bytes{0xFF, 0xE3, 0x18, 0xC4}), 72u);
  EXPECT_EQ(host_files::mpeg_audio_frame_bytes(Bytes{0xFF, 0xFB, 0x00, 0xC4}), std::nullopt);
  EXPECT_EQ(host_files::mpeg_audio_frame_bytes(Bytes{'T', 'A', 'G', 0}), std::nullopt);
}

Bytes ogg_page(std::uint8_t type, std::size_t body) {
  Bytes page;
  put_tag(page, "OggS");
  put_bytes(page, {0, type});
  for (int at = 6; at < 26; ++at) {
    page.push_back(0);
  }
  page.push_back(static_cast<std::uint8_t>((body + 254) / 255));
  for (std::size_t left = body; left > 0;) {
    const std::size_t segment = std::min<std::size_t>(left, 255);
    page.push_back(static_cast<std::uint8_t>(segment));
    left -= segment;
  }
  for (std::size_t at = 0; at < body; ++at) {
    page.push_back('x');
  }
  return page;
}

TEST(DeclaredLength, OggEndsWithAWholeLastPage) {
  constexpr std::uint8_t EndOfStream = 0x04;
  Bytes stream = ogg_page(0x02, 30);
  const Bytes middle = ogg_page(0, 600);
  stream.insert(stream.end(), middle.begin(), middle.end());
  Bytes ended = stream;
  const Bytes last = ogg_page(EndOfStream, 400);
  ended.insert(ended.end(), last.begin(), last.end());
  EXPECT_TRUE(host_files::ogg_ends_whole(ended));
  EXPECT_FALSE(host_files::ogg_ends_whole(stream)) << "no page marks the end";
  EXPECT_FALSE(host_files::ogg_ends_whole(Bytes(ended.begin(), ended.end() - 1)));
  EXPECT_FALSE(host_files::ogg_ends_whole(Bytes(ended.begin(), ended.end() - 420)));
  EXPECT_FALSE(host_files::ogg_ends_whole({}));
}

}  // namespace

// Where a recording's bytes end, so that what a FIFO's next writer wrote after them is not
// taken for them: the RIFF chunk's end where it is stated and holds the data, else the data's.
TEST(DeclaredLength, WavRecordingEndsWithItsRiffChunkWhereThatHoldsTheData) {
  struct Case {
    const char* name;
    Bytes head;
    std::optional<std::int64_t> bytes;
  };
  constexpr std::uint32_t Data = 4000;
  constexpr std::int64_t DataEnd = 56 + Data;
  const Case cases[] = {
      {"RIFF size left open", wav_header(1, Data), DataEnd},
      {"RIFF size exact", wav_header(1, Data, false, 0, DataEnd - 8), DataEnd},
      {"a tag chunk after the data", wav_header(1, Data, false, 0, DataEnd - 8 + 20), DataEnd + 20},
      {"RIFF size short of the data", wav_header(1, Data, false, 0, 100), DataEnd},
      {"RIFF size zero", wav_header(1, Data, false, 0, 0), DataEnd},
      {"odd data, its pad byte", wav_header(1, Data + 1), DataEnd + 2},
      {"RF64", wav_header(1, 0xFFFF'FFFF, true, 40'000'000'000), 92 + 40'000'000'000},
      {"data left open", wav_header(1, 0, false, 0, DataEnd - 8), std::nullopt},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(host_files::riff_recording_bytes(test_case.head), test_case.bytes) << test_case.name;
  }
}
