/*
 * Keeps the running sources in step with the configuration. Each call of apply() compares the
 * sources held with those wanted, stops and erases the ones gone or changed, then starts what is
 * missing; unchanged sources run on. They share the pool, the outputs and the pattern library.
 */
#include "watch/watch_service.h"

#include <algorithm>

namespace watch {

namespace {

ReaderSettings reader_settings(const WatchConfig& config) {
  ReaderSettings settings;
  settings.reconnect_attempts = config.reconnect_attempts;
  // The fraction is kept down to a millisecond: 1.5 s becomes 1500 ms.
  settings.stall_timeout =
      std::chrono::milliseconds(static_cast<long long>(config.stall_timeout_s * 1000));
  return settings;
}

}  // namespace

WatchService::WatchService(unsigned jobs, const WatchConfig& config,
                           event_outputs::EventOutput& events, CheckFiles* check_files, Log log)
    : reader_settings_(reader_settings(config)),
      events_(events),
      check_files_(check_files),
      log_(std::move(log)),
      pool_(jobs) {}

WatchService::~WatchService() {
  stop();
}

common::Result<void> WatchService::check_patterns(const WatchConfig& config,
                                                  PatternLibrary& library) {
  for (const SourceConfig& source : config.sources) {
    if (auto set = library.patterns_of(source); !set) {
      return common::Failure{source.name + ": " + set.error()};
    }
  }
  return {};
}

void WatchService::apply(const WatchConfig& config) {
  reader_settings_ = reader_settings(config);
  const std::vector<SourceConfig> wanted = sources_of_shard(config);
  // Gone or changed: stopped all at once, then let go.
  for (auto& [name, source] : sources_) {
    // Compares the whole configuration, not just the name, so a source with a new threshold is
    // stopped and started afresh.
    const auto same = std::find(wanted.begin(), wanted.end(), source->config());
    if (same == wanted.end()) {
      source->stop();
    }
  }
  std::erase_if(sources_, [&](const auto& entry) {
    const bool keep =
        std::find(wanted.begin(), wanted.end(), entry.second->config()) != wanted.end();
    if (!keep) {
      log_(entry.first + ": no longer watched");
    }
    return !keep;
  });
  for (const SourceConfig& source : wanted) {
    // What is still held after the erasing is unchanged, so the name alone is enough here.
    if (sources_.contains(source.name)) {
      continue;
    }
    auto patterns = library_.patterns_of(source);
    if (!patterns) {
      log_(source.name + ": " + patterns.error() + "; not watched");
      continue;
    }
    sources_.emplace(source.name,
                     std::make_unique<WatchedSource>(next_id_++, source, *patterns, pool_, events_,
                                                     check_files_, reader_settings_, log_));
  }
}

void WatchService::stop() {
  // All are stopped before any is destroyed.
  for (auto& [name, source] : sources_) {
    source->stop();
  }
  sources_.clear();
}

bool WatchService::all_finished() const {
  // Also true when no source is held, as after stop().
  return std::all_of(sources_.begin(), sources_.end(),
                     [](const auto& entry) { return entry.second->finished(); });
}

}  // namespace watch
