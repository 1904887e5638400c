#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "host/audio/audio_endpoints.h"
#include "host/key_script.h"
#include "host/machine_link.h"
#include "host/options.h"
#include "host/script_player.h"
#include "host/terminal/terminal_frontend.h"
#include "host_files/plan_cache_file.h"
#include "kernels/fast_comparison.h"
#include "shell/startup.h"

namespace {

constexpr int BadUsage = 2;

common::Result<host::KeyScript> load_key_script(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return common::Result<host::KeyScript>::failure("cannot read the key script " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return host::parse_key_script(text.str(), path);
}

// Headless: nothing shown. A termination signal powers the machine off.
pc::RunOutcome run_headless(pc::Machine& machine) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&signals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  pc::RunOutcome outcome;
  std::thread machine_thread([&] { outcome = machine.run(shell::program_start); });
  const timespec poll_interval{0, 50'000'000};
  while (!machine.stopped()) {
    if (sigtimedwait(&signals, nullptr, &poll_interval) > 0) {
      machine.power_off();
    }
  }
  machine_thread.join();
  return outcome;
}

pc::RunOutcome run_in_terminal(pc::Machine& machine) {
  pc::RunOutcome outcome;
  std::thread machine_thread([&] { outcome = machine.run(shell::program_start); });
  host::MachineLink link(machine);
  host::run_terminal_frontend(link);
  machine.power_off();  // the front end may have left first (Ctrl+F12 or a signal)
  machine_thread.join();
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  common::Result<host::HostOptions> parsed =
      host::parse_options(std::span<const char* const>(argv + 1, argv + argc));
  if (!parsed) {
    std::cerr << "quorvel: " << parsed.error() << "\n";
    return BadUsage;
  }
  host::HostOptions& options = *parsed;
  if (options.show_help) {
    std::cout << host::help_text();
    return 0;
  }
  if (options.show_version) {
    std::cout << host::version_text();
    return 0;
  }
  if (options.list_devices) {
    const common::Result<std::string> listing = host::audio_device_listing();
    if (!listing) {
      std::cerr << "quorvel: " << listing.error() << "\n";
      return 1;
    }
    std::cout << *listing;
    return 0;
  }

  std::optional<host::KeyScript> script;
  if (options.key_script_path) {
    common::Result<host::KeyScript> loaded = load_key_script(*options.key_script_path);
    if (!loaded) {
      std::cerr << "quorvel: " << loaded.error() << "\n";
      return BadUsage;
    }
    script = std::move(*loaded);
  }

  common::Result<host::AudioEndpoints> audio = host::open_audio_endpoints(options.audio, std::cerr);
  if (!audio) {
    std::cerr << "quorvel: " << audio.error() << "\n";
    return BadUsage;
  }
  audio->connect_to(options.machine);

  common::Result<std::unique_ptr<pc::Machine>> created = pc::Machine::create(options.machine);
  if (!created) {
    std::cerr << "quorvel: " << created.error() << "\n";
    return BadUsage;
  }
  pc::Machine& machine = **created;
  audio->start_devices([&machine] { machine.notify_external_event(); });

  host::FrontendKind frontend = options.frontend;
  if (frontend == host::FrontendKind::Automatic) {
    frontend = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? host::FrontendKind::Terminal
                                                             : host::FrontendKind::Headless;
  }
  const bool headless = frontend == host::FrontendKind::Headless;
  if (script) {
    host::schedule_key_script(machine, *script, headless);
  }

  // The fast comparison's transforms are planned beside the start-up, not in the first block.
  host_files::PlanCacheFile plan_cache = host_files::PlanCacheFile::in_user_cache();
  std::thread planner(kernels::fast::prepare_fast_comparison, &plan_cache);
  const pc::RunOutcome outcome = headless ? run_headless(machine) : run_in_terminal(machine);
  audio->stop_devices();  // no audio thread wakes the machine once it is gone
  planner.join();

  if (options.dump_screen_path &&
      !host::write_screen_dump(machine.screen(), *options.dump_screen_path)) {
    return BadUsage;
  }
  return outcome.powered_off ? 0 : outcome.exit_code;
}
