/*
 * Turns the command line into a HostOptions, picks the front end, checks what the host has to
 * offer and holds the help and version texts. parse_options passes each option to apply_option,
 * which checks the value and stores it in a ParsedOptions; the sound card joins the machine's list
 * only once the whole line is read. A refused value comes back as a message naming the option and
 * what it accepts. resolve_frontend and check_host_needs work on settings already parsed and
 * change none of them.
 */
#include "host/options.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/shown_text.h"
#include "common/version.h"

namespace host {

namespace {

using common::Result;

// Accepts the text only if all of it is one number that fits T: "5x" stops from_chars before the
// end, "300" is out of range for a uint8_t, and a minus sign is refused for an unsigned T.
template <class T>
std::optional<T> parse_number(std::string_view text, int base = 10) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// "220", "220h" or "0x220".
std::optional<std::uint16_t> parse_base_port(std::string_view text) {
  // from_chars takes no 0x prefix even in base 16, so it is cut off first. Only one mark is
  // removed: "0x220h" keeps its h and is then refused by parse_number.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  } else if (text.ends_with('h') || text.ends_with('H')) {
    text.remove_suffix(1);
  }
  const std::optional<std::uint16_t> port = parse_number<std::uint16_t>(text, 16);
  // The digits are hexadecimal with or without a mark, so "220" is 0x220 (544). "225" fails the
  // step test, as 0x225 % 0x10 is 5, and "290" fails the range test.
  if (!port || *port < 0x210 || *port > 0x280 || *port % 0x10 != 0) {
    return std::nullopt;
  }
  return port;
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> parse_dsp_version(std::string_view text) {
  // The split is at the first point; a second one lands in the minor part, so "4.1.3" is refused,
  // as is "4." with its empty minor part.
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) {
    return std::nullopt;
  }
  const auto major = parse_number<std::uint8_t>(text.substr(0, point));
  // The minor part is a whole number, not a decimal fraction: "4.13" gives 4 and 13, while "4.5"
  // and "4.05" both give 4 and 5.
  const auto minor = parse_number<std::uint8_t>(text.substr(point + 1));
  if (!major || !minor) {
    return std::nullopt;
  }
  return std::make_pair(*major, *minor);
}

// A path where a source or sink is wanted (--cd=/music/bell.flac): the form that names a file.
std::string file_form_hint(std::string_view name, std::string_view value) {
  // A slash or a point is what marks a value as a likely path; a mistyped word with neither, such
  // as "devise", gets no hint.
  if (value.find('/') == std::string_view::npos && value.find('.') == std::string_view::npos) {
    return "";
  }
  return "; a file is " + std::string(name) +
         "=file:" + common::shown_text(value, common::MostShownPathBytes);
}

// Codes start at 256, above the character values, so that none can be mistaken for 'h', 'V' or the
// '?' and ':' that getopt_long returns for errors. A new code needs both a row in LongOptions and
// a case in apply_option.
enum LongOnly : int {
  ListDevices = 256,
  NoCard,
  Frontend,
  SbBase,
  SbIrq,
  SbDma,
  DspVersion,
  Cpu,
  Clock,
  StartTime,
  LineIn,
  Cd,
  Mic,
  Output,
  LoopInputs,
  Keys,
  DumpScreen,
};

// The '+' ends option reading at the first word that is not an option instead of reordering the
// arguments; the ':' makes getopt_long return ':' for a missing value and print no message of its
// own.
constexpr const char* ShortOptions = "+:hV";

// Every option, long only but for -h and -V.
const option LongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"list-devices", no_argument, nullptr, ListDevices},
    {"no-card", no_argument, nullptr, NoCard},
    {"frontend", required_argument, nullptr, Frontend},
    {"sb-base", required_argument, nullptr, SbBase},
    {"sb-irq", required_argument, nullptr, SbIrq},
    {"sb-dma", required_argument, nullptr, SbDma},
    {"dsp-version", required_argument, nullptr, DspVersion},
    {"cpu", required_argument, nullptr, Cpu},
    {"clock", required_argument, nullptr, Clock},
    {"start-time", required_argument, nullptr, StartTime},
    {"line-in", required_argument, nullptr, LineIn},
    {"cd", required_argument, nullptr, Cd},
    {"mic", required_argument, nullptr, Mic},
    {"output", required_argument, nullptr, Output},
    {"loop-inputs", no_argument, nullptr, LoopInputs},
    {"keys", required_argument, nullptr, Keys},
    {"dump-screen", required_argument, nullptr, DumpScreen},
    {nullptr, 0, nullptr, 0},
};

// The options as they are read: the card's settings wait for the end, where --no-card may have
// left the card out.
struct ParsedOptions {
  HostOptions options;
  // Cleared by --no-card and set again by no option, so it makes no difference whether --no-card
  // stands before or after the --sb-* options.
  bool card = true;
  pc::Sb16Config sb16;
};

// Applies one option with its value (empty for a flag; getopt has checked that a value is there
// exactly where one belongs); done, or what is wrong with it.
common::Result<void> apply_option(int code, std::string_view value, ParsedOptions& parsed) {
  HostOptions& options = parsed.options;
  const std::string name = common::option_name(LongOptions, code);
  // What the option wants, and after it a hint at what was meant, if any.
  const auto bad_value = [&](std::string_view expected, const std::string& hint = "") {
    // The hint goes straight after the finished message, so it has to bring its own separator, as
    // file_form_hint does with "; ".
    return common::Failure{common::wants(name, expected, value).message + hint};
  };
  switch (code) {
    case 'h':
      // Help, version and the device list only raise a flag here; acting on it is left to the
      // caller.
      options.show_help = true;
      return {};
    case 'V':
      options.show_version = true;
      return {};
    case ListDevices:
      options.list_devices = true;
      return {};
    case NoCard:
      parsed.card = false;
      return {};
    case Frontend:
      // Automatic has no word of its own: it remains only when --frontend is not given, and
      // resolve_frontend then decides.
      if (value == "terminal") {
        options.frontend = FrontendKind::Terminal;
      } else if (value == "window") {
        options.frontend = FrontendKind::Window;
      } else if (value == "headless") {
        options.frontend = FrontendKind::Headless;
      } else {
        return bad_value("terminal, window or headless");
      }
      return {};
    case SbBase: {
      const std::optional<std::uint16_t> port = parse_base_port(value);
      if (!port) {
        return bad_value("a card base from 210 to 280 (hexadecimal, in steps of 10)");
      }
      parsed.sb16.base_port = *port;
      return {};
    }
    case SbIrq: {
      const auto irq = parse_number<std::uint8_t>(value);
      // The test for a missing number comes first, since reading *irq without one is undefined.
      // "05" passes as 5, while "0x5" is refused because decimal reading stops at the x.
      if (!irq || (*irq != 2 && *irq != 5 && *irq != 7 && *irq != 10)) {
        return bad_value("2, 5, 7 or 10");
      }
      parsed.sb16.irq = *irq;
      return {};
    }
    case SbDma: {
      const auto channel = parse_number<std::uint8_t>(value);
      if (!channel || (*channel != 0 && *channel != 1 && *channel != 3)) {
        return bad_value("0, 1 or 3");
      }
      parsed.sb16.dma8 = *channel;
      return {};
    }
    case DspVersion: {
      const auto version = parse_dsp_version(value);
      if (!version) {
        return bad_value("MAJOR.MINOR, each 0 to 255");
      }
      parsed.sb16.dsp_major = version->first;
      parsed.sb16.dsp_minor = version->second;
      return {};
    }
    case Cpu:
      if (value != "auto" && value != "no-mmx") {
        return bad_value("auto or no-mmx");
      }
      // The check above leaves just two words, so this one comparison is true for auto and false
      // for no-mmx.
      options.machine.cpu = pc::Cpu::host_config(value == "auto");
      return {};
    case Clock:
      if (value == "real") {
        options.machine.clock = pc::ClockMode::Real;
      } else if (value == "virtual") {
        options.machine.clock = pc::ClockMode::Virtual;
      } else {
        return bad_value("real or virtual");
      }
      return {};
    case StartTime: {
      const std::optional<pc::CivilTime> start = pc::parse_civil_time(value);
      if (!start) {
        return bad_value("a date and time YYYY-MM-DDTHH:MM from 1980 to 2107");
      }
      options.machine.start_time = *start;
      return {};
    }
    case LineIn:
    case Cd:
    case Mic: {
      const std::optional<EndpointChoice> choice = parse_input_choice(value);
      if (!choice) {
        return bad_value("device[:NAME], file:PATH, demo or silence", file_form_hint(name, value));
      }
      // The three inputs share the same words and checks; only the place to store the choice
      // differs. Mic is what remains once LineIn and Cd are ruled out.
      EndpointChoice& input = code == LineIn ? options.audio.line_in
                              : code == Cd   ? options.audio.cd
                                             : options.audio.microphone;
      input = *choice;
      // Or-ed in rather than assigned, so that in "--line-in=device --cd=demo" the second option
      // does not wipe out what the first one recorded.
      options.audio_device_named |= choice->kind == EndpointChoice::Kind::Device;
      return {};
    }
    case Output: {
      // The output has its own parser because its words differ from those of the inputs: none is a
      // sink, while demo and silence are sources only.
      const std::optional<EndpointChoice> choice = parse_output_choice(value);
      if (!choice) {
        return bad_value("device[:NAME], file:PATH or none", file_form_hint(name, value));
      }
      options.audio.output = *choice;
      options.audio_device_named |= choice->kind == EndpointChoice::Kind::Device;
      return {};
    }
    case LoopInputs:
      options.audio.loop_inputs = true;
      return {};
    case Keys:
      // "--keys=" satisfies getopt's demand for a value with an empty one. Stored, it would make
      // key_script_path look set while naming no file.
      if (value.empty()) {
        return common::wants_a_value(name);
      }
      options.key_script_path = std::string(value);
      return {};
    case DumpScreen:
      // An empty path must be stopped here: writable() would find no such file, take "." as its
      // folder and could accept it.
      if (value.empty()) {
        return common::wants_a_value(name);
      }
      options.dump_screen_path = std::string(value);
      return {};
    default:
      return common::unknown_option(name);
  }
}

}  // namespace

FrontendKind resolve_frontend(FrontendKind requested, bool display_reachable, StandardInput input,
                              bool output_is_terminal) {
  // A front end asked for by name is returned as it is, even with no display or terminal to run it
  // on.
  if (requested != FrontendKind::Automatic) {
    return requested;
  }
  // The window is tried before the terminal, so a shell on a desktop gets the window. Input from a
  // pipe or a file (Other) skips it and, failing the terminal test too, ends up headless.
  if (display_reachable && input != StandardInput::Other) {
    return FrontendKind::Window;
  }
  // Both ends are needed: a terminal as input with the output redirected to a file gives Headless.
  if (input == StandardInput::Terminal && output_is_terminal) {
    return FrontendKind::Terminal;
  }
  return FrontendKind::Headless;
}

Result<HostOptions> parse_options(std::span<const char* const> arguments) {
  ParsedOptions parsed;
  // The callback fills `parsed` by reference as the options are read; what comes back is the words
  // left over, or the first failure.
  const auto words = common::parse_command_line(
      arguments, ShortOptions, LongOptions,
      [&](int code, std::string_view value) { return apply_option(code, value, parsed); });
  if (!words) {
    return words.failure();
  }
  // No operands are accepted, so a single leftover word fails the whole line, and the first one is
  // quoted in the message.
  if (!words->empty()) {
    return Result<HostOptions>::failure("unexpected argument " + common::quoted(words->front()) +
                                        ": quorvel takes options only (--help lists them)");
  }
  // Whatever cards a default MachineConfig lists are dropped first, so the list ends up with
  // exactly the one card described by the options, or with none.
  parsed.options.machine.cards.clear();
  if (parsed.card) {
    parsed.options.machine.cards.push_back(parsed.sb16);
  }
  return parsed.options;
}

namespace {

// Done when a file can be written at `path` (made, or replaced); otherwise why not.
common::Result<void> writable(const std::string& path) {
  // The word struct is required here, because stat is also the name of the function called below.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    // Tested before access(), which can report a directory as writable although it cannot be
    // opened as a file.
    if (S_ISDIR(status.st_mode)) {
      return common::Failure{"it is a directory"};
    }
    if (::access(path.c_str(), W_OK) != 0) {
      return common::Failure{std::strerror(errno)};
    }
    return {};
  }
  // ENOENT alone means that the file may still be made; other errors, such as a folder that may
  // not be searched, are final.
  if (errno != ENOENT) {
    return common::Failure{std::strerror(errno)};
  }
  // A bare name such as "screen.txt" has an empty parent and so is checked against ".";
  // "out/screen.txt" is checked against "out".
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const std::string folder = parent.empty() ? std::string(1, '.') : parent.string();
  // ENOENT above may also have meant a missing folder; this second stat tells the two apart and
  // names the folder in the message.
  if (::stat(folder.c_str(), &status) != 0) {
    return common::Failure{"the folder " + folder + ": " + std::strerror(errno)};
  }
  if (!S_ISDIR(status.st_mode)) {
    return common::Failure{folder + " is not a directory"};
  }
  // Making a file in a folder takes both write and search permission on it, hence the two bits.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return common::Failure{"the folder " + folder + ": " + std::strerror(errno)};
  }
  return {};
}

}  // namespace

common::Result<void> check_host_needs(const HostOptions& options, bool have_terminal) {
  // Automatic passes this test; resolve_frontend chooses the terminal only where input and output
  // are both one.
  if (options.frontend == FrontendKind::Terminal && !have_terminal) {
    return common::Failure{"--frontend=terminal: standard input and output are not a terminal"};
  }
  if (options.dump_screen_path) {
    // The check looks at the path without opening or making anything, so a FIFO is not waited on
    // and no empty file is left behind if the run never starts.
    if (const auto dump_writable = writable(*options.dump_screen_path); !dump_writable) {
      return common::Failure{"--dump-screen: cannot write " + *options.dump_screen_path + " (" +
                             dump_writable.error() + ")"};
    }
  }
  return {};
}

// The accepted words and ranges are repeated here by hand from apply_option and parse_base_port,
// and the 5 s for a FIFO is FifoReaderWait (5000 ms), so a change there needs one here.
std::string help_text() {
  return R"(Usage: quorvel [OPTION]...
Recognises up to three recorded sounds in live audio, on a virtual PC with a Sound Blaster 16.
The options set up the virtual PC; the program's own settings start the same at every start.

  --frontend=terminal|window|headless
                                where the screen goes (default: a window when a display is
                                reachable and standard input is a terminal or absent, else
                                the terminal when standard input and output are one, else
                                headless)
  --no-card                     the PC has no sound card
  --sb-base=HEX                 the card's base port, 210 to 280 (default 220)
  --sb-irq=N                    the card's IRQ: 2, 5, 7 or 10 (default 5)
  --sb-dma=N                    the card's 8-bit DMA channel: 0, 1 or 3 (default 1)
  --dsp-version=MAJOR.MINOR     what the card's DSP reports (default 4.13)
  --cpu=auto|no-mmx             no-mmx hides the processor's MMX (default auto)
  --clock=real|virtual          virtual time moves only while the program waits, for scripted
                                and batch runs (default real)
  --start-time=YYYY-MM-DDTHH:MM
                                the PC's date and time at power-on (default: now)
  --line-in=SOURCE, --cd=SOURCE, --mic=SOURCE
                                what the card's line, CD and microphone inputs hear:
                                device (the default capture device), device:NAME, file:PATH
                                (WAV, FLAC, Ogg or MP3), demo (a built-in minute of sounds)
                                or silence (defaults: CD demo, line and microphone the
                                default capture device, else silence)
  --output=SINK                 where the card's output goes: device (the default playback
                                device), device:NAME, file:PATH (a WAV file, not a FIFO)
                                or none (default: the default playback device, else none)
  --loop-inputs                 input files start again at their end (default: they fall
                                silent)
  --keys=FILE                   a key script: one command a line, '#' starts a comment:
                                wait SECONDS | key NAME | down NAME | up NAME |
                                type TEXT | dump PATH; key names: Enter Esc Up Down
                                Left Right PgUp PgDn Backspace Space F1..F10 Ctrl Shift
                                Alt, or a single character. Headless, the machine is
                                powered off when the script ends.
  --dump-screen=FILE            write the screen to FILE when the machine stops (graphics:
                                the text rows to FILE and a PNG beside it); a FIFO that
                                no process reads within 5 s is an error
  --list-devices                list the audio devices that device:NAME names, and exit
  --help                        show this help and exit
  --version                     show the version and exit

In the terminal and the window, Ctrl+F12 powers the virtual PC off (Ctrl+C is one of the
program's keys); in the window F12 saves a PNG screenshot in the current directory.
The program's files (pattern1.wav .. pattern3.wav, listing.lst, check1 .. check3) are kept in
the current directory.
)";
}

// Starting from a std::string makes each + join text, even where both neighbours are character
// arrays.
std::string version_text() {
  return std::string("quorvel ") + common::QuorvelVersion + "\n";
}

}  // namespace host
