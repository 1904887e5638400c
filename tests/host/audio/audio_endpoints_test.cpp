/*
 * Checks how audio options become the endpoints a machine reads from and writes to. The first
 * tests use files, silence and the built-in demo, and compare samples or error text. The driver
 * tests steer SDL through environment variables, so that opening a device fails, or works, without
 * sound hardware. Together they pin down a difference: a file that cannot be used makes the whole
 * opening fail, while a default device, or a named output, that cannot be opened leaves a null
 * endpoint and one line in the notices.
 */
#include "host/audio/audio_endpoints.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <sstream>

#include "host/audio/demo_programme.h"
#include "sound_files.h"
#include "support/scratch_directory.h"
#include "support/test_recordings.h"

namespace {

using host::EndpointChoice;
using Kind = host::EndpointChoice::Kind;
using testing_support::ScratchDirectory;

EndpointChoice file(const std::string& path) {
  return {Kind::File, path};
}
EndpointChoice just(Kind kind) {
  return {kind, std::nullopt};
}

// Sound files and the built-ins need no audio device.
host::AudioOptions without_devices() {
  // The cd option keeps its default, the demo programme, which the first test relies on.
  host::AudioOptions options;
  options.line_in = just(Kind::Silence);
  options.microphone = just(Kind::Silence);
  options.output = just(Kind::None);
  return options;
}

std::vector<std::uint8_t> read_from(pc::AudioInput& input, std::size_t count) {
  std::vector<std::uint8_t> samples(count);
  // The full count is expected even past the end of a recording, where the input goes on with
  // silence or starts again.
  EXPECT_EQ(input.read(samples), count);
  return samples;
}

TEST(AudioEndpoints, EachChoiceBecomesItsEndpoint) {
  ScratchDirectory scratch;
  const std::vector<std::uint8_t> recorded{10, 20, 30};
  scratch.write("in.wav", testing_support::wav_file(recorded));
  for (const bool loop : {false, true}) {
    host::AudioOptions options = without_devices();
    options.line_in = file(scratch.file("in.wav"));
    options.output = file(scratch.file("out.wav"));
    options.loop_inputs = loop;
    std::ostringstream notices;
    auto endpoints = host::open_audio_endpoints(options, notices);
    ASSERT_TRUE(endpoints.ok()) << endpoints.error();

    // Five samples are asked of a recording of three: looping wraps to 10, 20, and otherwise the
    // rest is 0x80, the midpoint of unsigned 8-bit sound.
    const std::vector<std::uint8_t> expected =
        loop ? std::vector<std::uint8_t>{10, 20, 30, 10, 20}
             : std::vector<std::uint8_t>{10, 20, 30, 0x80, 0x80};
    EXPECT_EQ(read_from(*endpoints->line_in, 5), expected);
    const std::vector<std::uint8_t>& demo = *host::demo_programme();
    // No cd choice was made above, so this shows the default to be the demo, read from its first
    // sample.
    EXPECT_EQ(read_from(*endpoints->cd, 100), std::vector(demo.begin(), demo.begin() + 100));
    EXPECT_EQ(endpoints->microphone, nullptr);  // silence
    ASSERT_NE(endpoints->output, nullptr);
    EXPECT_TRUE(endpoints->devices.empty());
    EXPECT_EQ(notices.str(), "");

    pc::MachineConfig config;
    // The config must get the very same objects, and the silent microphone must stay null in it.
    endpoints->connect_to(config);
    EXPECT_EQ(config.line_in, endpoints->line_in);
    EXPECT_EQ(config.cd, endpoints->cd);
    EXPECT_EQ(config.microphone, nullptr);
    EXPECT_EQ(config.output, endpoints->output);
  }
}

TEST(AudioEndpoints, FileThatCannotBeUsedIsAnErrorNamingItsOption) {
  ScratchDirectory scratch;
  const std::string missing = scratch.file("missing.flac");
  // 200 KB that declare 1 Hz: decoded whole and resampled, gigabytes.
  const std::string one_hz = scratch.file("one-hz.wav");
  // At 1 Hz these 200,000 samples last over 55 hours, so a small file stands for a huge amount of
  // resampled sound.
  ASSERT_TRUE(host_audio_testing::write_sound_file(one_hz, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 1,
                                                   std::vector<float>(200'000, 0.5F)));
  struct Case {
    // A pointer to member lets each row replace one endpoint, while the others stay usable and
    // cannot cause the error.
    EndpointChoice host::AudioOptions::*endpoint;
    EndpointChoice choice;
    std::string message;
  };
  const Case cases[] = {
      {&host::AudioOptions::line_in, file(missing),
       "--line-in: cannot read the sound file " + missing},
      {&host::AudioOptions::cd, file(missing), "--cd: cannot read the sound file " + missing},
      {&host::AudioOptions::cd, file(one_hz), "--cd: the sound file " + one_hz + " declares 1 Hz"},
      {&host::AudioOptions::microphone, file(missing),
       "--mic: cannot read the sound file " + missing},
      {&host::AudioOptions::output, file(scratch.file("no-such-directory/out.wav")),
       "--output: cannot create the sound file " + scratch.file("no-such-directory/out.wav")},
  };
  for (const Case& c : cases) {
    host::AudioOptions options = without_devices();
    options.*c.endpoint = c.choice;
    std::ostringstream notices;
    auto endpoints = host::open_audio_endpoints(options, notices);
    ASSERT_FALSE(endpoints.ok()) << c.message;
    // rfind from position 0 tests for a prefix: the option and path are fixed, and the reason
    // after the colon is left open.
    EXPECT_EQ(endpoints.error().rfind(c.message + ": ", 0), 0u) << endpoints.error();
    // A refusal is told only through the result, so the notices stay empty.
    EXPECT_EQ(notices.str(), "");
  }
}

class AudioDriverTest : public testing::Test {
 protected:
  // The variables belong to the whole process, and a failed ASSERT leaves the test body early.
  // Clearing them here keeps them from reaching later tests either way.
  ~AudioDriverTest() override {
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIOFILE"}) {
      unsetenv(name);
    }
  }
};

// With no driver at all the program still starts: the default devices fall back, and one line
// says so; the sound libraries' own complaints stay off the terminal.
TEST_F(AudioDriverTest, NoDriverFallsBackToSilenceAndNoneSayingSoOnce) {
  // Set before the endpoints are opened, as the driver is chosen when SDL's audio starts.
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  std::ostringstream notices;
  testing::internal::CaptureStderr();
  auto endpoints = host::open_audio_endpoints(host::AudioOptions{}, notices);
  // Taken before the first ASSERT, so that the capture has ended even if the test stops there.
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(endpoints.ok()) << endpoints.error();
  EXPECT_EQ(endpoints->line_in, nullptr);
  EXPECT_EQ(endpoints->microphone, nullptr);
  EXPECT_EQ(endpoints->output, nullptr);
  EXPECT_NE(endpoints->cd, nullptr);  // the demo needs no device
  EXPECT_TRUE(endpoints->devices.empty());
  // The whole text is compared, so a second notice for another of the three devices would fail the
  // test.
  EXPECT_EQ(notices.str(),
            "quorvel: cannot open the audio devices (Audio target 'nonexistent' not available); "
            "line in and microphone are silent, the output goes nowhere\n");
  EXPECT_EQ(printed, "");
}

TEST_F(AudioDriverTest, OnlyTheDeviceThatFailsFallsBack) {
  ScratchDirectory scratch;
  // SDL's disk driver stands in for hardware: it reads recordings from a file and writes playback
  // to one. Both inputs can open /dev/null.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", "/dev/null", 1);
  host::AudioOptions options;
  // The disk driver takes the device name as a file path, so the missing directory makes the
  // output alone fail.
  options.output = {Kind::Device, scratch.file("no-such-directory/out.raw")};
  std::ostringstream notices;
  auto endpoints = host::open_audio_endpoints(options, notices);
  ASSERT_TRUE(endpoints.ok()) << endpoints.error();
  EXPECT_NE(endpoints->line_in, nullptr);
  EXPECT_NE(endpoints->microphone, nullptr);
  EXPECT_EQ(endpoints->output, nullptr);
  // The two inputs keep their open devices although the output failed.
  EXPECT_EQ(endpoints->devices.size(), 2u);
  const std::string line = notices.str();
  // Only the start and end of the line are checked, since the text between the brackets is the
  // reason for the failure. The singular "device" and the ending show that the inputs are not
  // reported as lost.
  EXPECT_EQ(line.rfind("quorvel: cannot open the audio device (", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with("); the output goes nowhere\n")) << line;
}

}  // namespace
