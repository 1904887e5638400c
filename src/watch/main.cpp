// quorvel-watch: watches live sources for patterns with the computation of Quorvel's
// comparison, and tells each detection the moment it is made.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "common/version.h"
#include "host_files/plan_cache_file.h"
#include "kernels/fast_comparison.h"
#include "watch/config_file.h"
#include "watch/device_list.h"
#include "watch/event_stream.h"
#include "watch/output_set.h"
#include "watch/service_notifier.h"
#include "watch/watch_options.h"
#include "watch/watch_service.h"

namespace {

constexpr int Done = 0;
constexpr int BadInput = 2;
// How long the sources may take to stop once the service is told to end.
constexpr std::chrono::milliseconds StopLimit{600};

// What has to be said goes to standard error, a line at a time: the journal's.
std::mutex log_mutex;
void log_line(const std::string& line) {
  const std::lock_guard lock(log_mutex);
  std::cerr << "quorvel-watch: " << line << '\n' << std::flush;
}

int fail(const std::string& message) {
  log_line(message);
  return BadInput;
}

// The configuration the command line or its file gives.
common::Result<watch::WatchConfig> load_config(const watch::WatchOptions& options,
                                               unsigned processors) {
  if (options.config_path.empty()) {
    return options.config;
  }
  auto config = watch::read_config_file(options.config_path, processors);
  if (config && options.config.shard) {
    config->shard = options.config.shard;  // the command line's share wins
  }
  if (config) {
    const auto notes = watch::apply_threshold_files(*config);
    if (!notes) {
      return notes.failure();
    }
    for (const std::string& note : *notes) {
      log_line(note);
    }
  }
  return config;
}

// What can be refused before anything is opened: the patterns, paths that do not exist.
common::Result<void> check_sources(const watch::WatchConfig& config,
                                   watch::PatternLibrary& library) {
  for (const watch::SourceConfig& source : watch::sources_of_shard(config)) {
    struct stat status {};
    if (source.kind == watch::SourceKind::Path && ::stat(source.location.c_str(), &status) != 0) {
      return common::Failure{source.name + ": there is no file " + source.location};
    }
  }
  return watch::WatchService::check_patterns(config, library);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned processors = std::max(std::thread::hardware_concurrency(), 1u);
  const auto parsed =
      watch::parse_watch_options(std::span<const char* const>(argv + 1, argv + argc), processors);
  if (!parsed) {
    return fail(parsed.error());
  }
  const watch::WatchOptions& options = *parsed;
  if (options.show_help) {
    std::cout << watch::usage_text();
    return Done;
  }
  if (options.show_version) {
    std::cout << "quorvel-watch " << common::QuorvelVersion << '\n';
    return Done;
  }
  if (options.list_devices) {
    return watch::list_devices(std::cout) ? Done : fail("cannot list the capture devices");
  }
  // Termination and reload are taken by this thread alone, between its rounds: blocked before
  // any thread starts (preparing patterns with a speed tolerance compares them, which starts the
  // transforms' planning thread), so that none takes them with their default action.
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    sigaddset(&signals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);  // a command or a reader that went away is an error, not an end
  auto config = load_config(options, processors);
  if (!config) {
    return fail(config.error());
  }
  // Planned, with the plans kept from earlier runs, before the patterns are prepared on the plan.
  kernels::fast::prepare_fast_comparison(
      std::make_shared<host_files::PlanCacheFile>(host_files::PlanCacheFile::in_user_cache()));
  watch::PatternLibrary library;
  if (const auto checked = check_sources(*config, library); !checked) {
    return fail(checked.error());
  }
  const auto sources_text = [](std::size_t count) {
    return std::to_string(count) + (count == 1 ? " source" : " sources");
  };
  const auto quiet_log = [&options](const std::string& line) {
    if (!options.quiet) {
      log_line(line);
    }
  };
  auto outputs = watch::create_outputs(*config, options.check_config, log_line);
  if (!outputs) {
    return fail(outputs.error());
  }
  if (options.check_config) {
    std::cout << "configuration good: " << watch::sources_of_shard(*config).size() << " of "
              << config->sources.size() << " sources watched here\n";
    return Done;
  }

  event_outputs::MqttOutput* const mqtt = outputs->mqtt;
  watch::CheckFiles* const check_files = outputs->check_files.get();
  watch::EventStream events(stdout, std::move(outputs->outputs), log_line);
  watch::ServiceNotifier notifier;
  // Whether the sources stopped, or the limit ended the service: shared with the limit's thread,
  // which may wake after main has returned and its locals are gone.
  struct StopState {
    std::mutex mutex;
    bool stopped = false;
  };
  const auto stop_state = std::make_shared<StopState>();
  {
    watch::WatchService service(config->jobs, *config, events, check_files, quiet_log);
    service.apply(*config);
    if (mqtt != nullptr) {
      mqtt->describe_sources(watch::discovered_sources(watch::sources_of_shard(*config)));
    }
    quiet_log("watching " + sources_text(service.source_count()));
    notifier.ready("watching " + sources_text(service.source_count()));
    const auto round = std::min<std::chrono::milliseconds>(
        notifier.keep_alive_interval().value_or(std::chrono::milliseconds(200)),
        std::chrono::milliseconds(200));
    const timespec wait{0, std::chrono::nanoseconds(round).count()};
    // A service with a file goes on until told to stop, waiting for a reload if need be; a
    // command line ends with its sources.
    while (!options.config_path.empty() || !service.all_finished()) {
      const int signal = sigtimedwait(&signals, nullptr, &wait);
      if (signal == SIGTERM || signal == SIGINT) {
        quiet_log(std::string("stopping (") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") + ")");
        break;
      }
      if (signal == SIGHUP) {
        notifier.reloading();
        if (options.config_path.empty()) {
          quiet_log("SIGHUP: the command line is the configuration; nothing to reload");
        } else if (auto reloaded = load_config(options, processors); !reloaded) {
          log_line(reloaded.error() + "; the configuration stays as it was");
        } else {
          if (!(reloaded->outputs == config->outputs)) {
            log_line("the outputs changed: they take effect at the next start");
          }
          config = std::move(reloaded);
          service.apply(*config);
          if (mqtt != nullptr) {
            mqtt->describe_sources(watch::discovered_sources(watch::sources_of_shard(*config)));
          }
          quiet_log("reloaded: watching " + sources_text(service.source_count()));
        }
        notifier.ready("watching " + sources_text(service.source_count()));
      }
      notifier.keep_alive();
    }
    notifier.stopping();
    // A capture driver may wait without end for a device that delivers nothing at all; the
    // service ends all the same, with what the other sources told.
    std::thread([stop_state, &events] {
      std::this_thread::sleep_for(StopLimit);
      const std::lock_guard lock(stop_state->mutex);
      if (!stop_state->stopped) {
        log_line("a source did not stop within " + std::to_string(StopLimit.count()) +
                 " ms; ending without it");
        events.finish(std::chrono::steady_clock::now() + std::chrono::milliseconds(400));
        std::fflush(stdout);
        std::_Exit(Done);
      }
    }).detach();
    service.stop();
    const std::lock_guard lock(stop_state->mutex);
    stop_state->stopped = true;
  }
  // Every event told is delivered, within the second SIGTERM is given.
  events.finish(std::chrono::steady_clock::now() + std::chrono::milliseconds(700));
  return Done;
}
