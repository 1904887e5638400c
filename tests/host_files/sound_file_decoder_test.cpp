/*
 * Each test writes a small sound file into a scratch directory of its own, decodes it, and
 * compares the result with samples worked out by hand: 6144 a second, one unsigned byte each, with
 * 0x80 as silence. Input already at 6144 Hz is compared exactly, since nothing is resampled. Input
 * at other rates or from lossy coders is judged by its length, its crossings of the middle and its
 * extremes, within tolerances. Files are decoded whole or through an opened decoder read in
 * pieces, and the two must agree. The last tests cover gain and the measuring of a level, which
 * take the same kinds of files.
 */
#include "host_files/sound_file_decoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "host/audio/sound_files.h"
#include "host_files/sound_level.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"
#include "support/test_recordings.h"

namespace {

using host_audio_testing::sine;
using host_audio_testing::write_sound_file;
using testing_support::ScratchDirectory;

// 37 is odd, so multiplying by it modulo 256 reaches each byte value once per round: 0, 37, 74 and
// so on, 768 samples in all. Neighbours lie far apart and each round is shifted by one, so a
// dropped, repeated or moved sample shows up in a comparison.
std::vector<std::uint8_t> every_byte_value() {
  std::vector<std::uint8_t> samples;
  for (int round = 0; round < 3; ++round) {
    for (int value = 0; value < 256; ++value) {
      samples.push_back(static_cast<std::uint8_t>((value * 37 + round) % 256));
    }
  }
  return samples;
}

// Crossings of the middle going up: a sine's frequency times its duration.
int upward_crossings(std::span<const std::uint8_t> samples) {
  // Starting at 1 gives zero for empty and one-sample input. A sample at exactly 0x80 counts as
  // above, so 0x7F, 0x80, 0x81 is one crossing and not two.
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    crossings += samples[i - 1] < 0x80 && samples[i] >= 0x80 ? 1 : 0;
  }
  return crossings;
}

TEST(SoundFileDecoder, CardFormatFileIsReadBackBitForBit) {
  ScratchDirectory scratch;
  const std::vector<std::uint8_t> samples = every_byte_value();
  scratch.write("card.wav", testing_support::wav_file(samples));
  const auto decoded = host_files::decode_audio_file(scratch.file("card.wav"));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), samples);
}

// Read in pieces of any size, the stream is the same as the file read whole, and the card's own
// form passes byte for byte even with a chunk after its data.
TEST(SoundFileDecoder, ReadsInPiecesAsWhole) {
  ScratchDirectory scratch;
  std::vector<std::uint8_t> samples = every_byte_value();
  scratch.write("card.wav", testing_support::wav_file(samples));
  std::vector<std::uint8_t> file = testing_support::read_bytes(scratch.file("card.wav"));
  // A whole RIFF chunk: a four-letter name, the little-endian length 4, and four bytes of content.
  // Were its 12 bytes taken for sound, the decoded samples would be too many.
  const std::vector<std::uint8_t> list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd'};
  file.insert(file.end(), list.begin(), list.end());
  // The RIFF size is a little-endian number starting at byte 4. Only its low byte is raised here,
  // which is right as long as the sum stays below 256; with another number of samples a carry into
  // byte 5 might be needed.
  file[4] = static_cast<std::uint8_t>(file[4] + list.size());
  testing_support::write_bytes(scratch.file("card.wav"), file);
  const std::vector<float> tone = sine(440, 0.8, 44100, 1.0);
  ASSERT_TRUE(
      write_sound_file(scratch.file("cd.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, tone));
  for (const std::string& path : {scratch.file("card.wav"), scratch.file("cd.wav")}) {
    const auto whole = host_files::decode_audio_file(path);
    ASSERT_TRUE(whole.ok()) << whole.error();
    auto decoder = host_files::SoundFileDecoder::open(path);
    ASSERT_TRUE(decoder.ok()) << decoder.error();
    std::vector<std::uint8_t> pieces;
    // The sizes asked for are 1, 4, 13, 40, 121, 364, 1093 and so on, kept below 5000 by the
    // remainder. The first six take 543 of the card file's 768 samples, so the seventh asks for
    // more than the 225 left.
    for (std::size_t size = 1;; size = size * 3 + 1) {
      std::vector<std::uint8_t> piece(size % 5000);
      const auto read = decoder->read(piece);
      ASSERT_TRUE(read.ok()) << read.error();
      // The remainder can be 0, and an empty piece reads nothing wherever the stream stands. Only
      // a read of 0 into a piece with room means the end.
      if (*read == 0 && !piece.empty()) {
        break;
      }
      // Just the first *read bytes are samples. The rest of the piece still holds the zeros it was
      // made with, which would count as full negative swing.
      pieces.insert(pieces.end(), piece.begin(),
                    piece.begin() + static_cast<std::ptrdiff_t>(*read));
    }
    EXPECT_EQ(pieces, whole.value()) << path;
  }
  // Comparing pieces with the whole would not notice a mistake common to both, so the card file is
  // also held against the samples it was made from.
  EXPECT_EQ(host_files::decode_audio_file(scratch.file("card.wav")).value(), samples);
}

// A header that declares a rate no sound file holds is refused before any sample is decoded:
// resampling from it would take gigabytes.
TEST(SoundFileDecoder, RefusesRatesNoSoundFileHolds) {
  ScratchDirectory scratch;
  struct Case {
    int rate_hz;
    bool refused;
  };
  // Both limits are tried from each side: 1000 and 768000 are accepted, 999 and 768001 are not.
  for (const Case c : {Case{1, true}, Case{999, true}, Case{1000, false}, Case{768000, false},
                       Case{768001, true}}) {
    const std::string path = scratch.file("rate.wav");
    ASSERT_TRUE(write_sound_file(path, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, c.rate_hz, 1,
                                 std::vector<float>(100, 0.0F)));
    const auto decoder = host_files::SoundFileDecoder::open(path);
    EXPECT_EQ(!decoder.ok(), c.refused) << c.rate_hz;
    if (!decoder.ok()) {
      // Searching backwards from position 0 can match only at the very start, so a result of 0
      // means the message begins with this text.
      EXPECT_EQ(decoder.error().rfind("the sound file " + path + " declares ", 0), 0u)
          << decoder.error();
      EXPECT_NE(decoder.error().find(" Hz: a sound file holds 1,000 to 768,000 Hz"),
                std::string::npos);
    }
  }
}

// A float file at the card's rate goes through the conversion alone: rounding to the nearest
// step, clipping at both ends, and what is not a number as silence.
TEST(SoundFileDecoder, ConversionRoundsAndClips) {
  ScratchDirectory scratch;
  constexpr float Step = 1.0F / 128;
  // In steps around 128: 0.51 of a step rounds to 1 and gives 0x81, and 127 steps give 0xFF. 1.0
  // is 128 steps, one more than a byte can hold, so it clips to 0xFF, while -1.0 lands on 0x00
  // without clipping.
  const std::vector<std::pair<float, std::uint8_t>> cases = {
      {0.0F, 0x80},
      {0.49F * Step, 0x80},
      {0.51F * Step, 0x81},
      {-0.51F * Step, 0x7F},
      {127 * Step, 0xFF},
      {1.0F, 0xFF},
      {1.7F, 0xFF},
      {-1.0F, 0x00},
      {-40.0F, 0x00},
      {std::numeric_limits<float>::quiet_NaN(), 0x80},
      {std::numeric_limits<float>::infinity(), 0xFF}};
  std::vector<float> frames;
  std::vector<std::uint8_t> expected;
  for (const auto& [value, sample] : cases) {
    frames.push_back(value);
    expected.push_back(sample);
  }
  // 6144 Hz keeps the resampler out, so each byte depends on one frame alone. Otherwise the
  // infinity and the NaN would spread into their neighbours.
  ASSERT_TRUE(write_sound_file(scratch.file("float.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6144, 1,
                               frames));
  const auto decoded = host_files::decode_audio_file(scratch.file("float.wav"));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), expected);
}

// A CD-style file: 44.1 kHz stereo, the tone on the left only, so the mixdown halves it.
TEST(SoundFileDecoder, StereoAtAnotherRateIsMixedDownAndResampled) {
  ScratchDirectory scratch;
  const std::vector<float> tone = sine(440, 0.8, 44100, 2.0);
  std::vector<float> frames;
  // Frames are interleaved, left then right. The mean of 0.8 and 0 is the 0.4 expected below; a
  // plain sum would peak at about 102 steps instead of 51.
  for (const float value : tone) {
    frames.push_back(value);
    frames.push_back(0.0F);
  }
  ASSERT_TRUE(
      write_sound_file(scratch.file("cd.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, frames));
  const auto decoded = host_files::decode_audio_file(scratch.file("cd.wav"));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  const std::vector<std::uint8_t>& samples = decoded.value();
  EXPECT_NEAR(static_cast<double>(samples.size()), 2 * 6144.0, 2);
  // The middle second, away from the resampler's edges: 440 cycles of 0.4 × 128 = 51 steps.
  const auto middle = std::span(samples).subspan(3072, 6144);
  // 6144 samples are one second, so the crossings equal the frequency. The slack covers a cycle
  // cut at either end.
  EXPECT_NEAR(upward_crossings(middle), 440, 2);
  EXPECT_NEAR(*std::max_element(middle.begin(), middle.end()), 0x80 + 51, 2);
  EXPECT_NEAR(*std::min_element(middle.begin(), middle.end()), 0x80 - 51, 2);
}

// The name serves twice: as the file's name in the scratch directory and, with its dot replaced,
// as the name of the test case.
struct CodedFile {
  const char* name;
  int format;
  int rate_hz;
  int channels;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CodedFile. Without it, a failure would print the struct's raw bytes.
void PrintTo(const CodedFile& coded, std::ostream* out) {
  *out << coded.name;
}

class CodedFileInput : public testing::TestWithParam<CodedFile> {};

TEST_P(CodedFileInput, DecodesToTheTone) {
  const CodedFile& coded = GetParam();
  ScratchDirectory scratch;
  const std::vector<float> tone = sine(300, 0.5, coded.rate_hz, 2.0);
  std::vector<float> frames;
  for (const float value : tone) {
    // Every channel gets the same value, so the mixdown leaves the amplitude at 0.5, which is 64
    // steps, whatever the channel count.
    frames.insert(frames.end(), static_cast<std::size_t>(coded.channels), value);
  }
  const std::string path = scratch.file(coded.name);
  ASSERT_TRUE(write_sound_file(path, coded.format, coded.rate_hz, coded.channels, frames))
      << "libsndfile cannot write " << coded.name;
  const auto decoded = host_files::decode_audio_file(path);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  const std::vector<std::uint8_t>& samples = decoded.value();
  // Lossy coders add a little delay and padding.
  EXPECT_NEAR(static_cast<double>(samples.size()), 2 * 6144.0, 1200);
  // Starting half a second in keeps a coder's delay and the resampler's edges out of the measured
  // second.
  const auto middle = std::span(samples).subspan(3072, 6144);
  EXPECT_NEAR(upward_crossings(middle), 300, 2);
  EXPECT_NEAR(*std::max_element(middle.begin(), middle.end()), 0x80 + 64, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CodedFileInput,
    testing::Values(CodedFile{"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1},
                    CodedFile{"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
                    CodedFile{"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
                    CodedFile{"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 8000, 1}),
    [](const testing::TestParamInfo<CodedFile>& param) {
      std::string name = param.param.name;
      // GoogleTest allows only letters, digits and underscores in these names: tone.flac becomes
      // tone_flac. The results must also differ from one another, which the extensions ensure.
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

TEST(SoundFileDecoder, FilesThatAreNotSoundSayWhichAndWhy) {
  ScratchDirectory scratch;
  testing_support::write_bytes(scratch.file("notes.txt"), std::vector<std::uint8_t>(200, 'x'));
  std::filesystem::create_directory(scratch.file("folder.wav"));
  EXPECT_EQ(host_files::decode_audio_file(scratch.file("folder.wav")).error(),
            "cannot read the sound file " + scratch.file("folder.wav") + ": it is a directory");
  // Only the start of the message is fixed here. The reason after it may vary, but must stay on
  // one line.
  for (const std::string& path : {scratch.file("missing.wav"), scratch.file("notes.txt")}) {
    const auto decoded = host_files::decode_audio_file(path);
    ASSERT_FALSE(decoded.ok()) << path;
    EXPECT_EQ(decoded.error().rfind("cannot read the sound file " + path + ": ", 0), 0u)
        << decoded.error();
    EXPECT_EQ(decoded.error().find('\n'), std::string::npos);
  }
}

}  // namespace

// Gain scales before the card's rounding, also for a file in the card's own form, and values
// come out unrounded; a card-form file reads back as libsndfile scales its bytes.
TEST(SoundFileDecoder, GainScalesBeforeRounding) {
  ScratchDirectory scratch;
  const std::vector<std::uint8_t> card = {0x80, 0x81, 0x7F, 0x90, 0x00, 0xFF};
  scratch.write("card.wav", testing_support::wav_file(card));
  const auto doubled = host_files::decode_audio_file(scratch.file("card.wav"), 2.0F);
  ASSERT_TRUE(doubled.ok()) << doubled.error();
  // Distances from 0x80 double: 0x81 is +1 and becomes +2, 0x90 is +16 and becomes +32, or 0xA0.
  // 0x00 and 0xFF would reach -256 and +254, so they clip and stay as they are.
  EXPECT_EQ(doubled.value(), (std::vector<std::uint8_t>{0x80, 0x82, 0x7E, 0xA0, 0x00, 0xFF}));

  auto decoder = host_files::SoundFileDecoder::open(scratch.file("card.wav"), 0.5F);
  ASSERT_TRUE(decoder.ok()) << decoder.error();
  // There is room for two more values than the file holds, so the count returned shows that
  // reading stops at the end of the sound.
  std::vector<float> values(8);
  const auto read = decoder->read_values(values);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(*read, card.size());
  // 0x81 is 1/128, halved to half a step, which a byte could not hold. 0x00 reads as -1.0 and so
  // gives -0.5.
  EXPECT_FLOAT_EQ(values[1], 0.5F / 128);
  EXPECT_FLOAT_EQ(values[4], -0.5F);

  constexpr float Quiet = 1.0F / 256;  // half a card step: rounds to silence without gain
  ASSERT_TRUE(write_sound_file(scratch.file("quiet.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6144, 1,
                               std::vector<float>{Quiet * 0.9F, -Quiet * 0.9F}));
  EXPECT_EQ(host_files::decode_audio_file(scratch.file("quiet.wav")).value(),
            (std::vector<std::uint8_t>{0x80, 0x80}));
  // 0.45 of a step times 16 is 7.2 steps, rounded to 7 either side of 0x80. Had rounding come
  // before the gain, both samples would still be 0x80.
  EXPECT_EQ(host_files::decode_audio_file(scratch.file("quiet.wav"), 16.0F).value(),
            (std::vector<std::uint8_t>{0x87, 0x79}));
}

// The level of a share of the samples, and the gain that brings it to a target.
TEST(SoundLevel, ShareOfSamplesAndGain) {
  ScratchDirectory scratch;
  std::vector<float> values(10'000, 0.1F);
  values[17] = -0.9F;  // one spike in 10,000: above the 99.99th percentile's share
  ASSERT_TRUE(write_sound_file(scratch.file("spike.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6144, 1,
                               values));
  const auto level = host_files::sound_level(scratch.file("spike.wav"), 0.9999);
  ASSERT_TRUE(level.ok()) << level.error();
  EXPECT_NEAR(*level, 0.1, 1e-4);
  // A share of 1.0 takes in the spike too. It is negative in the file, so the level is one of
  // magnitudes.
  EXPECT_NEAR(host_files::sound_level(scratch.file("spike.wav"), 1.0).value(), 0.9, 1e-4);
  // 20 × log10(0.98 / 0.1) is 19.82 dB.
  EXPECT_NEAR(host_files::gain_db_for_level(*level, 0.98), 19.82, 0.01);

  ASSERT_TRUE(write_sound_file(scratch.file("silence.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6144,
                               1, std::vector<float>(100, 0.0F)));
  const auto silence = host_files::sound_level(scratch.file("silence.wav"), 0.9999);
  ASSERT_TRUE(silence.ok());
  EXPECT_EQ(*silence, 0);
  // Silence has no ratio to a target, so its gain is 0 dB and not infinite.
  EXPECT_EQ(host_files::gain_db_for_level(0, 0.98), 0);
  // A file that cannot be read is an error, kept apart from the level 0 of silence.
  EXPECT_FALSE(host_files::sound_level(scratch.file("absent.wav"), 0.9999).ok());
}
