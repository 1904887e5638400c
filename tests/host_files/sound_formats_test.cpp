// Every format, by name and through a pipe, made by ffmpeg at test time from one sound of tone
// bursts: the same samples either way, the bursts where they are (late only by the encoder's
// delay where the format does not state it), and a file cut short failing after its last whole
// sample with the same message whatever the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "encoded_sounds.h"
#include "host/audio/sound_files.h"
#include "host_files/sound_file_decoder.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using host_files_testing::burst_onsets;
using host_files_testing::decode_all;
using host_files_testing::decode_through_pipe;
using host_files_testing::Decoded;
using testing_support::ScratchDirectory;

constexpr double SoundSeconds = 3.5;
const std::vector<double> BurstStarts = {1.0, 2.5};

struct Format {
  const char* name;
  const char* file;
  int rate_hz;
  int channels;
  std::vector<std::string> codec;  // ffmpeg's output options
  // Samples at the file's rate by which the bursts come late: the encoder's delay where the
  // file does not state it.
  int delay_samples;
  bool lossless;
  bool states_length;  // in its header or its index, or (Ogg) in its last page
};

void PrintTo(const Format& format, std::ostream* out) {
  *out << format.name;
}

const Format Formats[] = {
    {"wav", "sound.wav", 44100, 2, {"-c:a", "pcm_s16le"}, 0, true, true},
    {"flac", "sound.flac", 48000, 1, {"-c:a", "flac"}, 0, true, true},
    {"ogg_vorbis", "sound.ogg", 44100, 2, {"-c:a", "libvorbis"}, 0, false, true},
    {"opus", "sound.opus", 48000, 2, {"-c:a", "libopus"}, 0, false, true},
    {"mp3_with_lame_header", "sound.mp3", 44100, 2, {"-c:a", "libmp3lame"}, 0, false, true},
    // As a live stream is: no ID3 tag, no LAME header. LAME's 576 samples and the decoder's 529.
    {"mp3_without_header",
     "bare.mp3",
     8000,
     1,
     {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0"},
     1105,
     false,
     false},
    // ADTS states no priming: FFmpeg's encoder primes with one frame of 1024 samples.
    {"adts_aac", "sound.aac", 44100, 1, {"-c:a", "aac", "-f", "adts"}, 1024, false, false},
    {"m4a", "sound.m4a", 44100, 2, {"-c:a", "aac", "-movflags", "+faststart"}, 0, false, true},
};

class SoundFormat : public testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    const Format& format = GetParam();
    source_ = scratch_.file("source.wav");
    host_files_testing::write_bursts(source_, format.rate_hz, format.channels, SoundSeconds,
                                     BurstStarts);
    path_ = scratch_.file(format.file);
    if (!host_files_testing::encode(source_, format.codec, path_)) {
      GTEST_SKIP() << "ffmpeg cannot make " << format.file;
    }
  }

  // Where the bursts begin in the card's samples, the encoder's delay included.
  std::vector<long> expected_onsets() const {
    std::vector<long> onsets;
    for (const double start_s : BurstStarts) {
      const double late_s = static_cast<double>(GetParam().delay_samples) / GetParam().rate_hz;
      onsets.push_back(std::lround((start_s + late_s) * host_files::CardRateHz));
    }
    return onsets;
  }

  ScratchDirectory scratch_;
  std::string source_;
  std::string path_;
};

void expect_onsets_near(const std::vector<long>& onsets, const std::vector<long>& expected,
                        const std::string& how) {
  ASSERT_EQ(onsets.size(), expected.size()) << how;
  for (std::size_t at = 0; at < onsets.size(); ++at) {
    // Within a third of a millisecond: the card's samples are 0.16 ms apart.
    EXPECT_NEAR(static_cast<double>(onsets[at]), static_cast<double>(expected[at]), 2)
        << how << ": burst " << at;
  }
}

TEST_P(SoundFormat, ByNameAndThroughAPipeTheSameSamplesWithTheBurstsInPlace) {
  const Decoded by_name = decode_all(path_);
  ASSERT_TRUE(by_name.opened && by_name.failure.empty()) << by_name.failure;
  EXPECT_FALSE(by_name.live);
  if (GetParam().states_length) {
    EXPECT_NEAR(by_name.duration_s, SoundSeconds, 0.1);
  } else {
    EXPECT_LT(by_name.duration_s, 0) << "a guess from the bit rate is no length";
  }
  expect_onsets_near(burst_onsets(by_name.values), expected_onsets(), "by name");

  const Decoded piped = decode_through_pipe(testing_support::read_bytes(path_));
  ASSERT_TRUE(piped.opened && piped.failure.empty()) << piped.failure;
  EXPECT_TRUE(piped.live);
  // A pipe cannot be read at its end first: an MP3's padding is left on, a few samples.
  const std::size_t common = std::min(by_name.values.size(), piped.values.size());
  EXPECT_NEAR(static_cast<double>(piped.values.size()), static_cast<double>(by_name.values.size()),
              64);
  EXPECT_TRUE(std::equal(by_name.values.begin(),
                         by_name.values.begin() + static_cast<std::ptrdiff_t>(common),
                         piped.values.begin()));
  EXPECT_EQ(burst_onsets(piped.values), burst_onsets(by_name.values));

  if (GetParam().lossless) {
    EXPECT_EQ(by_name.values, decode_all(source_).values);
  }
}

// A file cut at 60 % of its bytes gives what it holds and then one line, the same for every
// format and for a pipe that closes early.
TEST_P(SoundFormat, CutShortFailsAfterItsLastWholeSample) {
  const Decoded whole = decode_all(path_);
  ASSERT_TRUE(whole.failure.empty()) << whole.failure;
  std::vector<std::uint8_t> bytes = testing_support::read_bytes(path_);
  bytes.resize(bytes.size() * 6 / 10);
  const std::string cut = scratch_.file(std::string("cut-") + GetParam().file);
  testing_support::write_bytes(cut, bytes);
  struct Way {
    Decoded decoded;
    std::string name;
  };
  for (const Way& way :
       {Way{decode_all(cut), cut}, Way{decode_through_pipe(bytes), "standard input"}}) {
    const Decoded& decoded = way.decoded;
    ASSERT_TRUE(decoded.opened) << decoded.failure;
    EXPECT_EQ(decoded.failure.rfind("the sound file " + way.name + " is cut short: ", 0), 0u)
        << decoded.failure;
    EXPECT_EQ(decoded.failure.find('\n'), std::string::npos);
    // The samples before the cut are the whole file's, but for the last fifth of a second,
    // which the resampler makes from what it had when the sound stopped. (60 % of a Vorbis
    // file's bytes hold less than 60 % of its sound: its headers carry its codebooks.)
    ASSERT_GT(decoded.values.size(), host_files::CardRateHz / 2) << way.name;
    const std::size_t compared = decoded.values.size() - host_files::CardRateHz / 5;
    EXPECT_TRUE(std::equal(decoded.values.begin(),
                           decoded.values.begin() + static_cast<std::ptrdiff_t>(compared),
                           whole.values.begin()))
        << way.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundFormat, testing::ValuesIn(Formats),
                         [](const testing::TestParamInfo<Format>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
