/*
 * Checks how a list of arguments turns into a host::HostOptions value or a one-line error message,
 * and what is then decided from those options before a run. Most tests go through the local parse
 * helper and compare single fields, while the table of bad arguments compares how each message
 * begins. Two later tests pass the facts about display, terminal and standard input in as plain
 * values to host::resolve_frontend and host::check_host_needs, so their results do not depend on
 * where the tests run. Only the last test touches the file system, in a temporary folder of its
 * own.
 */
#include "host/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Takes a vector of C strings so that a test can write the arguments as a braced list. No program
// name leads the list: parse({}) stands for a command line without options.
common::Result<host::HostOptions> parse(std::vector<const char*> arguments) {
  return host::parse_options(arguments);
}

TEST(HostOptions, DefaultsAreOneCardAtTheFactorySettings) {
  const auto options = parse({});
  // ASSERT rather than EXPECT, because the lines below read value(), which is meaningful only
  // after a successful parse. The card count is asserted for the same reason, before front() is
  // used.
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
  // The card, clock and front end settings differ from the defaults checked above, so an option
  // that was accepted but not stored would show. The base is read as hexadecimal without a prefix:
  // "260" must give 0x260, not decimal 260.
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
  // The argument ends at the minutes, so the two fields after 30 are expected to be zero.
  EXPECT_EQ(o.machine.start_time, (pc::CivilTime{1998, 6, 15, 10, 30, 0, 0}));
  EXPECT_FALSE(o.machine.cpu.mmx);
  EXPECT_EQ(o.frontend, host::FrontendKind::Headless);
  EXPECT_EQ(o.key_script_path, "k.txt");
  EXPECT_EQ(o.dump_screen_path, "s.txt");
  EXPECT_EQ(parse({"--sb-base=0x280"}).value().machine.cards.front().base_port, 0x280);
  // The list itself is empty here, so code that uses the cards must not take front() without
  // looking first.
  EXPECT_TRUE(parse({"--no-card"}).value().machine.cards.empty());
  EXPECT_FALSE(o.list_devices);
  EXPECT_TRUE(parse({"--list-devices"}).value().list_devices);
}

TEST(HostOptions, AudioEndpointsDefaultToTheDemoCdAndTheDefaultDevices) {
  using Kind = host::EndpointChoice::Kind;
  const auto options = parse({});
  ASSERT_TRUE(options.ok());
  const host::AudioOptions& audio = options.value().audio;
  // An EndpointChoice is a kind with an optional name or path. Kind::Device with nullopt is a
  // device that was not named, which differs from one given as device:NAME.
  EXPECT_EQ(audio.cd, (host::EndpointChoice{Kind::Demo, std::nullopt}));
  EXPECT_EQ(audio.line_in, (host::EndpointChoice{Kind::Device, std::nullopt}));
  EXPECT_EQ(audio.microphone, (host::EndpointChoice{Kind::Device, std::nullopt}));
  EXPECT_EQ(audio.output, (host::EndpointChoice{Kind::Device, std::nullopt}));
  EXPECT_FALSE(audio.loop_inputs);
}

TEST(HostOptions, AudioEndpointChoices) {
  using Kind = host::EndpointChoice::Kind;
  // Each string is one argument as the shell would deliver it after quoting, so the spaces in "USB
  // Audio" and "music/track 1.flac" belong to the value.
  auto options = parse({"--line-in=device:USB Audio", "--cd=file:music/track 1.flac",
                        "--mic=silence", "--output=file:out.wav", "--loop-inputs"});
  ASSERT_TRUE(options.ok()) << options.error();
  const host::AudioOptions& audio = options.value().audio;
  EXPECT_EQ(audio.line_in, (host::EndpointChoice{Kind::Device, "USB Audio"}));
  EXPECT_EQ(audio.cd, (host::EndpointChoice{Kind::File, "music/track 1.flac"}));
  EXPECT_EQ(audio.microphone, (host::EndpointChoice{Kind::Silence, std::nullopt}));
  EXPECT_EQ(audio.output, (host::EndpointChoice{Kind::File, "out.wav"}));
  EXPECT_TRUE(audio.loop_inputs);

  // The assignment replaces the value that audio above refers to, so the checks from here on go
  // through options.value() again.
  options = parse({"--line-in=demo", "--cd=device", "--mic=file:a:b.wav", "--output=none"});
  ASSERT_TRUE(options.ok()) << options.error();
  EXPECT_EQ(options.value().audio.line_in, (host::EndpointChoice{Kind::Demo, std::nullopt}));
  EXPECT_EQ(options.value().audio.cd, (host::EndpointChoice{Kind::Device, std::nullopt}));
  // Only the first colon separates the kind from the rest: "file:a:b.wav" is Kind::File with the
  // path "a:b.wav". The device name "hw:1,0" below keeps its own colon in the same way.
  EXPECT_EQ(options.value().audio.microphone, (host::EndpointChoice{Kind::File, "a:b.wav"}));
  EXPECT_EQ(options.value().audio.output, (host::EndpointChoice{Kind::None, std::nullopt}));
  EXPECT_EQ(parse({"--output=device:hw:1,0"}).value().audio.output,
            (host::EndpointChoice{Kind::Device, "hw:1,0"}));
}

// As with other command-line tools: the value after a space or an "=", and -h and -V.
TEST(HostOptions, ValuesAfterASpaceAndShortHelpAndVersion) {
  // "--clock" and "virtual" are two arguments that form one setting, whereas the space inside
  // "--keys=a b.txt" is part of the value. "-hV" joins two short options, and both flags must come
  // out set.
  const auto options = parse({"--clock", "virtual", "--cd", "silence", "--keys=a b.txt", "-hV"});
  ASSERT_TRUE(options.ok()) << options.error();
  EXPECT_EQ(options->machine.clock, pc::ClockMode::Virtual);
  EXPECT_EQ(options->audio.cd.kind, host::EndpointChoice::Kind::Silence);
  EXPECT_EQ(options->key_script_path, "a b.txt");
  EXPECT_TRUE(options->show_help);
  EXPECT_TRUE(options->show_version);
}

TEST(HostOptions, LongFormsTheLastValueGivenAndTheWordsAfterTheOptions) {
  // Repeated options are here to show that the later one counts: IRQ 7 and then 2 gives 2. The
  // clock goes to virtual and back to real, so the check fails if the first value sticks, although
  // real is also the default. "240h" is the base in hexadecimal with a suffix.
  const auto options = parse({"--help", "--version", "--frontend=terminal", "--sb-base=240h",
                              "--sb-irq=7", "--sb-irq=2", "--clock=virtual", "--clock=real"});
  ASSERT_TRUE(options.ok()) << options.error();
  EXPECT_TRUE(options->show_help);
  EXPECT_TRUE(options->show_version);
  EXPECT_EQ(options->frontend, host::FrontendKind::Terminal);
  EXPECT_EQ(options->machine.cards.front().base_port, 0x240);
  EXPECT_EQ(options->machine.cards.front().irq, 2);
  EXPECT_EQ(options->machine.clock, pc::ClockMode::Real);
  EXPECT_EQ(parse({"--sb-base=250H"}).value().machine.cards.front().base_port, 0x250);
  // The card's settings with no card: there is still none.
  EXPECT_TRUE(parse({"--sb-irq=7", "--no-card", "--sb-dma=3"}).value().machine.cards.empty());
  // After "--" the word "--help" is no longer an option, so it is refused as a stray argument
  // instead of setting show_help.
  const auto after_dashes = parse({"--cd=demo", "--", "--help"});
  ASSERT_FALSE(after_dashes.ok());
  // rfind with position 0 can match only at the very start, so a result of 0 means that the
  // message begins with this text.
  EXPECT_EQ(after_dashes.error().rfind("unexpected argument \"--help\"", 0), 0u)
      << after_dashes.error();
}

// Whether the command line bound an input or the output to a device, rather than the defaults.
TEST(HostOptions, ADeviceNamedOnTheCommandLineIsNoted) {
  const struct {
    std::vector<const char*> arguments;
    // True when an option chose a device, with or without a name: "--cd=device" is enough. The
    // first row is false although three endpoints default to a device, so the flag follows the
    // arguments and cannot be worked out from the resulting kinds.
    bool named;
  } cases[] = {
      {{}, false},
      {{"--cd=device"}, true},
      {{"--line-in=device:USB Audio"}, true},
      {{"--mic=device"}, true},
      {{"--output=device:hw:1,0"}, true},
      {{"--cd=demo", "--line-in=silence", "--mic=file:a.wav", "--output=none"}, false},
      {{"--output=file:out.wav", "--mic=device"}, true},
  };
  for (const auto& c : cases) {
    const auto options = parse(c.arguments);
    ASSERT_TRUE(options.ok()) << options.error();
    // front() must not be called on an empty vector, hence the test for the row without options.
    EXPECT_EQ(options->audio_device_named, c.named)
        << (c.arguments.empty() ? "no options" : c.arguments.front());
  }
}

TEST(HostOptions, BadOptionsAndValuesSayWhatIsWrong) {
  // Each pair is one argument and the text its message must begin with. Some texts stop early on
  // purpose, and whatever the message says after them is not compared, so a row that should pin
  // the ending has to spell it out. In the escaped rows the doubled backslash stands for a
  // backslash in the message: the newline in "a\nb" must appear as the four characters \x0a,
  // followed by b.
  const std::pair<const char*, const char*> cases[] = {
      {"--sb-irq=3", "--sb-irq wants 2, 5, 7 or 10, not \"3\""},
      {"--sb-dma=2", "--sb-dma wants 0, 1 or 3, not \"2\""},
      {"--sb-base=225", "--sb-base wants a card base"},
      {"--sb-base=", "--sb-base wants a card base"},
      {"--dsp-version=4", "--dsp-version wants MAJOR.MINOR, each 0 to 255, not \"4\""},
      {"--dsp-version=4.300", "--dsp-version wants MAJOR.MINOR"},
      {"--clock=fast", "--clock wants real or virtual, not \"fast\""},
      {"--cpu=486", "--cpu wants auto or no-mmx, not \"486\""},
      {"--frontend=tty", "--frontend wants terminal, window or headless, not \"tty\""},
      {"--start-time=yesterday", "--start-time wants a date and time"},
      {"--keys", "--keys wants a value"},
      {"--keys=", "--keys wants a value"},
      {"--dump-screen", "--dump-screen wants a value"},
      {"--dump-screen=", "--dump-screen wants a value"},
      {"--frontend", "--frontend wants a value"},
      {"--sb-irq=", "--sb-irq wants 2, 5, 7 or 10, not \"\""},
      {"--sb-dma=1x", "--sb-dma wants 0, 1 or 3, not \"1x\""},
      {"--start-time=1979-12-31T23:59", "--start-time wants a date and time YYYY-MM-DDTHH:MM"},
      {"--help=all", "--help takes no value"},
      {"--no-such", "unknown option --no-such (--help lists the options)"},
      {"--no-card=1", "--no-card takes no value"},
      {"--volume=31", "unknown option --volume (--help lists the options)"},
      {"-x", "unknown option -x (--help lists the options)"},
      {"pattern1.wav", "unexpected argument \"pattern1.wav\": quorvel takes options only"},
      {"--cd=radio", "--cd wants device[:NAME], file:PATH, demo or silence, not \"radio\""},
      {"--cd=/music/bell.flac",
       "--cd wants device[:NAME], file:PATH, demo or silence, not "
       "\"/music/bell.flac\"; a file is --cd=file:/music/bell.flac"},
      {"--mic=take 2.wav",
       "--mic wants device[:NAME], file:PATH, demo or silence, not "
       "\"take 2.wav\"; a file is --mic=file:take 2.wav"},
      {"--output=out.wav",
       "--output wants device[:NAME], file:PATH or none, not \"out.wav\"; "
       "a file is --output=file:out.wav"},
      {"--line-in=file:", "--line-in wants device[:NAME], file:PATH, demo or silence"},
      {"--mic=device:", "--mic wants device[:NAME]"},
      {"--mic=none", "--mic wants device[:NAME]"},
      {"--cd=", "--cd wants device[:NAME]"},
      {"--output=demo", "--output wants device[:NAME], file:PATH or none, not \"demo\""},
      {"--output=silence", "--output wants device[:NAME], file:PATH or none"},
      {"--output=file:", "--output wants device[:NAME], file:PATH or none"},
      {"--line-in", "--line-in wants a value"},
      {"--loop-inputs=yes", "--loop-inputs takes no value"},
      {"--list-devices=all", "--list-devices takes no value"},
      // What the command line holds is shown escaped, so that a message cannot drive the
      // terminal.
      {"--clock=\x1b[2J", "--clock wants real or virtual, not \"\\x1b[2J\""},
      {"--\x1b]2;x\x07", "unknown option --\\x1b]2;x\\x07 (--help lists the options)"},
      {"a\nb", "unexpected argument \"a\\x0ab\": quorvel takes options only"},
  };
  for (const auto& [argument, message] : cases) {
    // The list holds a single argument, so an option that needs a value, such as "--keys", has
    // nothing after it to take.
    const auto options = parse({argument});
    ASSERT_FALSE(options.ok()) << argument;
    EXPECT_EQ(options.error().rfind(message, 0), 0u) << options.error();
    // A message must stay on one line even when the argument contains a newline, as the last row
    // does.
    EXPECT_EQ(options.error().find('\n'), std::string::npos);
  }
}

}  // namespace

TEST(HostOptions, TheWindowIsTheDefaultWhereADisplayIsReachableAndNoPipeFeedsTheKeys) {
  using host::FrontendKind;
  using host::StandardInput;
  EXPECT_EQ(parse({"--frontend=window"}).value().frontend, FrontendKind::Window);
  // With a display, only StandardInput::Other keeps the window from being chosen, even if the
  // output is a terminal. Without a display, Terminal needs both input and output to be one: the
  // fourth row has both, the fifth lacks the output and falls back to Headless.
  const struct {
    bool display;
    StandardInput input;
    bool output_is_terminal;
    FrontendKind chosen;
  } cases[] = {
      {true, StandardInput::Terminal, true, FrontendKind::Window},
      {true, StandardInput::Absent, false, FrontendKind::Window},  // started from a desktop
      {true, StandardInput::Other, true, FrontendKind::Headless},  // keys from a pipe
      {false, StandardInput::Terminal, true, FrontendKind::Terminal},
      {false, StandardInput::Terminal, false, FrontendKind::Headless},
      {false, StandardInput::Absent, false, FrontendKind::Headless},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        host::resolve_frontend(FrontendKind::Automatic, c.display, c.input, c.output_is_terminal),
        c.chosen)
        << c.display << ' ' << static_cast<int>(c.input) << ' ' << c.output_is_terminal;
  }
  // An explicit choice is returned unchanged. The same facts gave Window for Automatic in the
  // second row above.
  EXPECT_EQ(host::resolve_frontend(FrontendKind::Terminal, true, StandardInput::Absent, false),
            FrontendKind::Terminal);
}

// What can only fail at the end of a run fails before the machine starts, in one line.
TEST(HostOptions, HostNeedsAreCheckedBeforeTheStart) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quorvel-options-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "sub");
  // The unnamed stream is destroyed at the end of the statement, so the file is written and closed
  // before any check looks at it.
  std::ofstream(folder / "file") << "x";
  const std::string dump_into = "--dump-screen=" + folder.string();
  const struct {
    // Strings rather than C strings, because some rows are put together at run time from the
    // folder's path.
    std::vector<std::string> arguments;
    bool have_terminal;
    const char* problem;  // nothing: all is there
  } cases[] = {
      {{"--frontend=terminal"}, true, nullptr},
      {{"--frontend=terminal"}, false, "standard input and output are not a terminal"},
      {{"--frontend=headless"}, false, nullptr},
      {{}, false, nullptr},
      {{dump_into + "/screen.txt"}, false, nullptr},
      {{dump_into + "/file"}, false, nullptr},  // replaced
      {{"--dump-screen=/nonexistent/x"}, false, "cannot write /nonexistent/x (the folder"},
      {{dump_into + "/sub"}, false, "(it is a directory)"},
      {{dump_into + "/file/x"}, false, "(Not a directory)"},
  };
  for (const auto& c : cases) {
    // These pointers borrow from the strings in cases, which live until the end of the test.
    std::vector<const char*> arguments;
    for (const std::string& argument : c.arguments) {
      arguments.push_back(argument.c_str());
    }
    SCOPED_TRACE(c.arguments.empty() ? "no options" : c.arguments[0]);
    const auto options = host::parse_options(arguments);
    // Parsing must succeed even for the rows with a problem: a bad dump path or a missing terminal
    // is for check_host_needs to report, not for the parser.
    ASSERT_TRUE(options.ok()) << options.error();
    const auto needs = host::check_host_needs(*options, c.have_terminal);
    if (c.problem == nullptr) {
      EXPECT_TRUE(needs.ok()) << needs.error();
    } else {
      ASSERT_FALSE(needs.ok());
      // The problem is looked for anywhere in the message, since the folder's path changes from
      // run to run.
      EXPECT_NE(needs.error().find(c.problem), std::string::npos) << needs.error();
    }
  }
  std::filesystem::remove_all(folder);
}
