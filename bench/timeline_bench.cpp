// The timeline picture of a scan: recording a day of blocks and drawing it, and what the
// recorder holds for an hour, a day and ten days.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "plots/timeline.h"

namespace {

constexpr std::size_t BlocksPerHour = 1200;
constexpr std::size_t Lanes = 3;

plots::TimelineSettings day_settings() {
  plots::TimelineSettings settings;
  settings.title = "/archive/day.flac";
  settings.subtitle = "kernel fast";
  settings.lanes = {
      {"pattern 1 (door.wav)", 27}, {"pattern 2 (bell.wav)", 22}, {"pattern 3 (phone.wav)", 30}};
  return settings;
}

// Background coincidences with a detection every `detection_every` blocks in some lane.
void record(plots::TimelineRecorder& recorder, std::size_t blocks, std::size_t detection_every) {
  std::mt19937 generator(3);
  std::uniform_int_distribution<unsigned> background(1, 14);
  for (std::size_t block = 0; block < blocks; ++block) {
    std::vector<unsigned> coincidences = {background(generator), background(generator),
                                          background(generator)};
    const bool detected = block % detection_every == detection_every / 2;
    const std::size_t lane = block / detection_every % Lanes;
    if (detected) {
      coincidences[lane] = 45;
    }
    recorder.add_block(coincidences);
    if (detected) {
      recorder.add_detection({lane, static_cast<double>(block) * 3.0, 45, ""});
    }
  }
}

std::string scratch_file(const char* name) {
  std::string directory =
      (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  if (::mkdtemp(directory.data()) == nullptr) {
    std::abort();
  }
  return directory + "/" + name;
}

// A 24-hour scan's timeline, 28,800 blocks of three patterns and 24 detections: recorded as
// the scan feeds it, then drawn and written.
void TimelineDay(benchmark::State& state, const char* name) {
  const std::string path = scratch_file(name);
  for (auto _ : state) {
    plots::TimelineRecorder recorder(day_settings());
    record(recorder, 24 * BlocksPerHour, BlocksPerHour);
    const auto drawn = recorder.draw(path);
    if (!drawn) {
      state.SkipWithError(drawn.error().c_str());
      break;
    }
  }
  state.counters["picture_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK_CAPTURE(TimelineDay, png, "day.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TimelineDay, svg, "day.svg")->Unit(benchmark::kMillisecond);

// The drawing alone, from a recorder already fed.
void TimelineDayDrawing(benchmark::State& state) {
  const std::string path = scratch_file("day.png");
  plots::TimelineRecorder recorder(day_settings());
  record(recorder, 24 * BlocksPerHour, BlocksPerHour);
  for (auto _ : state) {
    benchmark::DoNotOptimize(recorder.draw(path));
  }
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(TimelineDayDrawing)->Unit(benchmark::kMillisecond);

// What the recorder holds after 1, 24 and 240 hours: with a detection an hour, and with a
// detection in every block (threshold 0), the worst case for the marks it keeps.
void TimelineFootprint(benchmark::State& state) {
  const auto hours = static_cast<std::size_t>(state.range(0));
  const auto detection_every = static_cast<std::size_t>(state.range(1));
  std::size_t bytes = 0;
  for (auto _ : state) {
    plots::TimelineRecorder recorder(day_settings());
    record(recorder, hours * BlocksPerHour, detection_every);
    bytes = recorder.footprint_bytes();
  }
  state.counters["hours"] = static_cast<double>(hours);
  state.counters["recorder_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(TimelineFootprint)
    ->ArgsProduct({{1, 24, 240}, {BlocksPerHour, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
