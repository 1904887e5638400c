#include "host/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

common::Result<host::HostOptions> parse(std::vector<const char*> arguments) {
  return host::parse_options(arguments);
}

TEST(HostOptions, DefaultsAreOneCardAtTheFactorySettings) {
  const auto options = parse({});
  ASSERT_TRUE(options.ok());
  ASSERT_EQ(options.value().machine.cards.size(), 1u);
  const pc::Sb16Config& card = options.value().machine.cards.front();
  EXPECT_EQ(card.base_port, 0x220);
  EXPECT_EQ(card.irq, 5);
  EXPECT_EQ(card.dma8, 1);
  EXPECT_EQ(card.dsp_major, 4);
  EXPECT_EQ(card.dsp_minor, 13);
  EXPECT_EQ(options.value().machine.clock, pc::ClockMode::Real);
  EXPECT_EQ(options.value().frontend, host::FrontendKind::Automatic);
}

TEST(HostOptions, CardAndMachineSettings) {
  auto options = parse({"--sb-base=260", "--sb-irq=10", "--sb-dma=3", "--dsp-version=3.2",
                        "--clock=virtual", "--start-time=1998-06-15T10:30", "--cpu=no-mmx",
                        "--frontend=headless", "--keys=k.txt", "--dump-screen=s.txt"});
  ASSERT_TRUE(options.ok()) << options.error();
  const host::HostOptions& o = options.value();
  const pc::Sb16Config& card = o.machine.cards.front();
  EXPECT_EQ(card.base_port, 0x260);
  EXPECT_EQ(card.irq, 10);
  EXPECT_EQ(card.dma8, 3);
  EXPECT_EQ(card.dsp_major, 3);
  EXPECT_EQ(card.dsp_minor, 2);
  EXPECT_EQ(o.machine.clock, pc::ClockMode::Virtual);
  EXPECT_EQ(o.machine.start_time, (pc::CivilTime{1998, 6, 15, 10, 30, 0, 0}));
  EXPECT_FALSE(o.machine.cpu.mmx);
  EXPECT_EQ(o.frontend, host::FrontendKind::Headless);
  EXPECT_EQ(o.key_script_path, "k.txt");
  EXPECT_EQ(o.dump_screen_path, "s.txt");
  EXPECT_EQ(parse({"--sb-base=0x280"}).value().machine.cards.front().base_port, 0x280);
  EXPECT_TRUE(parse({"--no-card"}).value().machine.cards.empty());
  EXPECT_FALSE(o.list_devices);
  EXPECT_TRUE(parse({"--list-devices"}).value().list_devices);
}

TEST(HostOptions, AudioEndpointsDefaultToTheDemoCdAndTheDefaultDevices) {
  using Kind = host::EndpointChoice::Kind;
  const auto options = parse({});
  ASSERT_TRUE(options.ok());
  const host::AudioOptions& audio = options.value().audio;
  EXPECT_EQ(audio.cd, (host::EndpointChoice{Kind::Demo, std::nullopt}));
  EXPECT_EQ(audio.line_in, (host::EndpointChoice{Kind::Device, std::nullopt}));
  EXPECT_EQ(audio.microphone, (host::EndpointChoice{Kind::Device, std::nullopt}));
  EXPECT_EQ(audio.output, (host::EndpointChoice{Kind::Device, std::nullopt}));
  EXPECT_FALSE(audio.loop_inputs);
}

TEST(HostOptions, AudioEndpointChoices) {
  using Kind = host::EndpointChoice::Kind;
  auto options = parse({"--line-in=device:USB Audio", "--cd=file:music/track 1.flac",
                        "--mic=silence", "--output=file:out.wav", "--loop-inputs"});
  ASSERT_TRUE(options.ok()) << options.error();
  const host::AudioOptions& audio = options.value().audio;
  EXPECT_EQ(audio.line_in, (host::EndpointChoice{Kind::Device, "USB Audio"}));
  EXPECT_EQ(audio.cd, (host::EndpointChoice{Kind::File, "music/track 1.flac"}));
  EXPECT_EQ(audio.microphone, (host::EndpointChoice{Kind::Silence, std::nullopt}));
  EXPECT_EQ(audio.output, (host::EndpointChoice{Kind::File, "out.wav"}));
  EXPECT_TRUE(audio.loop_inputs);

  options = parse({"--line-in=demo", "--cd=device", "--mic=file:a:b.wav", "--output=none"});
  ASSERT_TRUE(options.ok()) << options.error();
  EXPECT_EQ(options.value().audio.line_in, (host::EndpointChoice{Kind::Demo, std::nullopt}));
  EXPECT_EQ(options.value().audio.cd, (host::EndpointChoice{Kind::Device, std::nullopt}));
  EXPECT_EQ(options.value().audio.microphone, (host::EndpointChoice{Kind::File, "a:b.wav"}));
  EXPECT_EQ(options.value().audio.output, (host::EndpointChoice{Kind::None, std::nullopt}));
  EXPECT_EQ(parse({"--output=device:hw:1,0"}).value().audio.output,
            (host::EndpointChoice{Kind::Device, "hw:1,0"}));
}

TEST(HostOptions, BadOptionsAndValuesSayWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {"--sb-irq=3", "--sb-irq: '3' is not 2, 5, 7 or 10"},
      {"--sb-dma=2", "--sb-dma: '2' is not 0, 1 or 3"},
      {"--sb-base=225", "--sb-base: '225' is not"},
      {"--sb-base=", "--sb-base: '' is not"},
      {"--dsp-version=4", "--dsp-version: '4' is not MAJOR.MINOR"},
      {"--dsp-version=4.300", "--dsp-version: '4.300' is not"},
      {"--clock=fast", "--clock: 'fast' is not real or virtual"},
      {"--cpu=486", "--cpu: '486' is not auto or no-mmx"},
      {"--frontend=window", "--frontend: 'window' is not terminal or headless"},
      {"--start-time=yesterday", "--start-time: 'yesterday' is not"},
      {"--keys", "unknown option '--keys'"},
      {"--no-card=1", "unknown option '--no-card=1'"},
      {"--volume=31", "unknown option '--volume=31'"},
      {"pattern1.wav", "unknown option 'pattern1.wav'"},
      {"--cd=radio", "--cd: 'radio' is not device[:NAME], file:PATH, demo or silence"},
      {"--line-in=file:", "--line-in: 'file:' is not device[:NAME], file:PATH, demo or silence"},
      {"--mic=device:", "--mic: 'device:' is not"},
      {"--mic=none", "--mic: 'none' is not"},
      {"--cd=", "--cd: '' is not"},
      {"--output=demo", "--output: 'demo' is not device[:NAME], file:PATH or none"},
      {"--output=silence", "--output: 'silence' is not"},
      {"--output=file:", "--output: 'file:' is not"},
      {"--line-in", "unknown option '--line-in'"},
      {"--loop-inputs=yes", "unknown option '--loop-inputs=yes'"},
      {"--list-devices=all", "unknown option '--list-devices=all'"},
  };
  for (const auto& [argument, message] : cases) {
    const auto options = parse({argument});
    ASSERT_FALSE(options.ok()) << argument;
    EXPECT_EQ(options.error().rfind(message, 0), 0u) << options.error();
    EXPECT_EQ(options.error().find('\n'), std::string::npos);
  }
}

}  // namespace
