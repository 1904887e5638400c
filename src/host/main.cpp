#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/standard_output.h"
#include "host/audio/audio_endpoints.h"
#include "host/console_font.h"
#include "host/key_script.h"
#include "host/machine_link.h"
#include "host/notice_stream.h"
#include "host/options.h"
#include "host/script_player.h"
#include "host/terminal/terminal_frontend.h"
#include "host/warnings.h"
#include "host/window/display_loss.h"
#include "host/window/window_frontend.h"
#include "host_files/plan_cache_file.h"
#include "kernels/fast_comparison.h"
#include "shell/startup.h"

namespace {

constexpr int BadUsage = 2;

constexpr int SignalExitBase = 128;  // a shell's status for a process a signal ended
// How long the end of a run waits for the transforms' planning to finish.
constexpr std::chrono::seconds PlannerPatience{1};
// How the audio endpoints' line about devices that fell back begins.
constexpr std::string_view DeviceFallbackNotice = "quorvel: cannot open the audio device";

// The signals that power the machine off when headless.
sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&signals, signal);
  }
  return signals;
}

// Headless: nothing shown. A termination signal powers the machine off; `stop_signal` is set to
// it. The stop signals are blocked in every thread already (see main), and come as a descriptor
// beside one that the machine's thread marks when the run has ended, so that this thread sleeps
// until either. Without those descriptors the run does not start (status 2).
pc::RunOutcome run_headless(pc::Machine& machine, int& stop_signal) {
  const sigset_t signals = stop_signals();
  const int signal_descriptor = signalfd(-1, &signals, SFD_CLOEXEC);
  const int ended_descriptor = eventfd(0, EFD_CLOEXEC);
  const auto close_both = [&] {
    for (const int descriptor : {signal_descriptor, ended_descriptor}) {
      if (descriptor >= 0) {
        close(descriptor);
      }
    }
  };
  if (signal_descriptor < 0 || ended_descriptor < 0) {
    std::cerr << "quorvel: cannot wait for termination signals: " << std::strerror(errno) << "\n";
    close_both();
    return {BadUsage, false};
  }
  pc::RunOutcome outcome;
  std::thread machine_thread([&] {
    outcome = machine.run(shell::program_start);
    const std::uint64_t ended = 1;
    [[maybe_unused]] const ssize_t ignored = write(ended_descriptor, &ended, sizeof ended);
  });
  std::array<pollfd, 2> watched{{{signal_descriptor, POLLIN, 0}, {ended_descriptor, POLLIN, 0}}};
  while (!machine.stopped()) {
    if (poll(watched.data(), watched.size(), -1) <= 0 || watched[0].revents == 0) {
      continue;
    }
    signalfd_siginfo taken{};
    if (read(signal_descriptor, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken)) {
      stop_signal = stop_signal != 0 ? stop_signal : static_cast<int>(taken.ssi_signo);
      machine.power_off();
    }
  }
  machine_thread.join();
  close_both();
  return outcome;
}

// The terminal or the window: the front end runs on this thread, the machine beside it. A front
// end that cannot start (no terminal, no window) has said why and powered the machine off; the
// run then ends with its status rather than as a clean power-off. A stop signal the front end
// took is left in `stop_signal`.
pc::RunOutcome run_presented(pc::Machine& machine, host::FrontendKind frontend,
                             const pc::Font8x16& font, const host::Warnings& warnings,
                             int& stop_signal) {
  pc::RunOutcome outcome;
  std::thread machine_thread([&] { outcome = machine.run(shell::program_start); });
  host::MachineLink link(machine);
  const int frontend_status = frontend == host::FrontendKind::Window
                                  ? host::run_window_frontend(link, font, warnings)
                                  : host::run_terminal_frontend(link, &font, warnings);
  machine.power_off();  // the front end may have left first (Ctrl+F12 or a signal)
  machine_thread.join();
  if (frontend_status > SignalExitBase) {
    stop_signal = frontend_status - SignalExitBase;
  } else if (frontend_status != 0) {
    return {frontend_status, false};
  }
  return outcome;
}

host::StandardInput standard_input() {
  if (isatty(STDIN_FILENO)) {
    return host::StandardInput::Terminal;
  }
  struct stat input {};
  struct stat null_device {};
  if (fstat(STDIN_FILENO, &input) != 0) {
    return host::StandardInput::Absent;
  }
  // A desktop's launcher hands a program /dev/null to read.
  if (stat("/dev/null", &null_device) == 0 && S_ISCHR(input.st_mode) &&
      input.st_rdev == null_device.st_rdev) {
    return host::StandardInput::Absent;
  }
  return host::StandardInput::Other;
}

// Writes `text` to standard output: 0 when it went out, else 2 with the reason.
int told(const std::string& text) {
  if (const auto written = common::write_standard_output(text); !written) {
    std::cerr << "quorvel: cannot write to standard output: " << written.error() << "\n";
    return BadUsage;
  }
  return 0;
}

// The run's status once the PC has stopped: 2 for a screen dump that could not be written (each
// has said why), else 128 + N for signal N, which is the power going off (the PC stops where it
// is, as in a power cut), else the program's own or the front end's.
int ending_status(bool dumped, bool script_dump_failed, int stop_signal,
                  const pc::RunOutcome& outcome) {
  if (!dumped || script_dump_failed) {
    return BadUsage;
  }
  if (stop_signal != 0) {
    return SignalExitBase + stop_signal;
  }
  return outcome.powered_off ? 0 : outcome.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  // Past the file-size limit (ulimit -f) a write fails as on a full disk instead of ending the
  // process: the PC's disk and the sound libraries' shared memory alike.
  std::signal(SIGXFSZ, SIG_IGN);
  common::Result<host::HostOptions> parsed =
      host::parse_options(std::span<const char* const>(argv + 1, argv + argc));
  if (!parsed) {
    std::cerr << "quorvel: " << parsed.error() << "\n";
    return BadUsage;
  }
  host::HostOptions& options = *parsed;
  if (options.show_help) {
    return told(host::help_text());
  }
  if (options.show_version) {
    return told(host::version_text());
  }
  if (options.list_devices) {
    const common::Result<std::string> listing = host::audio_device_listing();
    if (!listing) {
      std::cerr << "quorvel: " << listing.error() << "\n";
      return BadUsage;
    }
    return told(*listing);
  }

  const bool have_terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (const auto needs = host::check_host_needs(options, have_terminal); !needs) {
    std::cerr << "quorvel: " << needs.error() << "\n";
    return BadUsage;
  }

  std::optional<host::KeyScript> script;
  if (options.key_script_path) {
    common::Result<host::KeyScript> loaded = host::load_key_script(*options.key_script_path);
    if (!loaded) {
      std::cerr << "quorvel: " << loaded.error() << "\n";
      return BadUsage;
    }
    script = std::move(*loaded);
  }

  const bool automatic = options.frontend == host::FrontendKind::Automatic;
  const host::FrontendKind frontend =
      host::resolve_frontend(options.frontend, automatic && host::display_reachable(),
                             standard_input(), isatty(STDOUT_FILENO) != 0);
  const bool headless = frontend == host::FrontendKind::Headless;
  if (headless) {
    // Before any thread starts, so that every thread inherits it: a stop signal taken by a
    // thread of its own (the planner's, an audio device's) would end the process at once
    // instead of powering the machine off.
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  }

  // Notices of the audio endpoints become warnings as they come: headless at once on standard
  // error, in the terminal or the window beside the PC's screen and again once it is gone. The
  // one about devices that did not open only where it concerns the run: not without a card, and
  // headless only for a device the command line asked for (a batch run that falls back from the
  // default devices is as it should be).
  host::Warnings warnings;
  const auto warn = [&warnings, headless](const std::string& line) {
    warnings.add(line);
    if (headless) {
      std::cerr << line << "\n" << std::flush;
    }
  };
  const bool card = !options.machine.cards.empty();
  host::NoticeStream notices([&](const std::string& line) {
    const bool about_devices = line.starts_with(DeviceFallbackNotice);
    if (about_devices && !(card && (!headless || options.audio_device_named))) {
      return;
    }
    warn(line);
  });
  // A file the program could not save whole (a check file on a full disk) is told the same way.
  options.machine.disk_notices = [warn](const std::string& line) { warn("quorvel: " + line); };
  common::Result<host::AudioEndpoints> audio = host::open_audio_endpoints(options.audio, notices);
  if (!audio) {
    std::cerr << "quorvel: " << audio.error() << "\n";
    return BadUsage;
  }
  audio->connect_to(options.machine);

  common::Result<pc::Font8x16> font = host::load_system_font();
  if (!font) {
    std::cerr << "quorvel: " << font.error() << "\n";
    return BadUsage;
  }
  options.machine.font = std::make_shared<const pc::Font8x16>(*font);

  common::Result<std::unique_ptr<pc::Machine>> created = pc::Machine::create(options.machine);
  if (!created) {
    std::cerr << "quorvel: " << created.error() << "\n";
    return BadUsage;
  }
  pc::Machine& machine = **created;
  audio->start_devices([&machine] { machine.notify_external_event(); });

  std::shared_ptr<const std::atomic<bool>> script_dump_failed;
  if (script) {
    script_dump_failed =
        host::schedule_key_script(machine, *script, headless, options.machine.font);
  }

  // The fast comparison's transforms are planned beside the start-up, not in the first block.
  auto planned = std::make_shared<std::promise<void>>();
  std::future<void> planning = planned->get_future();
  std::thread planner(
      [planned](const std::shared_ptr<host_files::PlanCacheFile>& cache) {
        kernels::fast::prepare_fast_comparison(cache);
        planned->set_value();
      },
      std::make_shared<host_files::PlanCacheFile>(host_files::PlanCacheFile::in_user_cache()));
  int stop_signal = 0;
  const pc::RunOutcome outcome =
      headless ? run_headless(machine, stop_signal)
               : run_presented(machine, frontend, *options.machine.font, warnings, stop_signal);
  audio->stop_devices();  // no audio thread wakes the machine once it is gone
  // A PC powered off while the planning still runs (a slow or busy machine) does not wait for
  // it: the plan it makes is the process's own and outlives nothing else.
  if (planning.wait_for(PlannerPatience) == std::future_status::ready) {
    planner.join();
  } else {
    planner.detach();
  }
  // What the person may have missed on the screen, now that the terminal is back.
  if (!headless) {
    for (const std::string& line : warnings.lines()) {
      std::cerr << line << "\n";
    }
  }

  const bool dumped = !options.dump_screen_path ||
                      host::write_screen_dump(machine.screen(), *options.dump_screen_path,
                                              options.machine.font.get());
  const int status =
      ending_status(dumped, script_dump_failed && *script_dump_failed, stop_signal, outcome);
  // The window's thread, stuck in Xlib after its display went away, holds locks that the exit
  // handlers of the libraries under SDL would wait for.
  if (host::display_lost()) {
    std::cout.flush();
    std::_Exit(status);
  }
  return status;
}
