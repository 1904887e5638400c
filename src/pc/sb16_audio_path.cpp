#include "pc/sb16_audio_path.h"

#include <algorithm>
#include <limits>
#include <span>

namespace pc {

namespace {

constexpr std::uint8_t Silence = 0x80;
// How often a device-paced card looks for new samples.
constexpr Nanoseconds DevicePollInterval = 5'000'000;
// A device that delivers nothing for this long no longer paces the card.
constexpr Nanoseconds DeviceStallTimeout = 500'000'000;
// The most samples held between a device and the card: a capture device running ahead waits in
// its own ring beyond this, and a playback device falling behind loses the oldest.
constexpr std::size_t MaxPendingSamples = 8192;
// A playback device that starts late, or falls behind a capture device pacing the card, would
// lag the card by its backlog for the whole run. What stayed held for it throughout a second
// beyond this lead is a backlog, not the jitter of devices delivering in bursts: the oldest of
// it goes, so that it plays within 83 ms of the card (and its own ring).
constexpr std::size_t OutputLeadSamples = 512;
constexpr std::uint64_t OutputBacklogWindowFrames = EndpointSampleRateHz;

enum Source { Line, Cd, Microphone };

}  // namespace

Sb16AudioPath::Sb16AudioPath(Clock& clock, Sb16Dsp& dsp, Sb16Mixer& mixer,
                             AudioConnections connections)
    : clock_(clock),
      dsp_(dsp),
      mixer_(mixer),
      inputs_{InputLine{std::move(connections.line_in), {}},
              InputLine{std::move(connections.cd), {}},
              InputLine{std::move(connections.microphone), {}}},
      output_(std::move(connections.output)),
      devices_may_pace_(clock.mode() == ClockMode::Real),
      idle_batches_(clock.mode() == ClockMode::Real),
      reference_time_(clock.now()),
      last_device_progress_(reference_time_) {
  dsp_.set_before_command([this] { synchronise(); });
  mixer_.set_before_change([this] { catch_up(); });
  schedule_next_tick();
}

Sb16AudioPath::~Sb16AudioPath() {
  finish();
  dsp_.set_before_command(nullptr);
  mixer_.set_before_change(nullptr);
}

void Sb16AudioPath::finish() {
  if (finished_) {
    return;
  }
  finished_ = true;
  clock_.cancel(next_tick_);
  if (output_) {
    drain_output();
    output_->finish();
  }
}

bool Sb16AudioPath::device_paced() const {
  if (!devices_may_pace_) {
    return false;
  }
  const bool capture_device = std::any_of(inputs_.begin(), inputs_.end(), [](const InputLine& in) {
    return in.endpoint && in.endpoint->self_paced();
  });
  return capture_device || (output_ && output_->self_paced());
}

std::uint64_t Sb16AudioPath::frames_due_by_clock() const {
  const Nanoseconds elapsed = clock_.now() - reference_time_;
  const std::uint64_t target =
      reference_frame_ + elapsed * EndpointSampleRateHz / NanosecondsPerSecond;
  return target > frame_index_ ? target - frame_index_ : 0;
}

Nanoseconds Sb16AudioPath::time_of_frames(std::uint64_t frames_from_reference) const {
  // The first instant at which that many frames have elapsed.
  return reference_time_ +
         (frames_from_reference * NanosecondsPerSecond + EndpointSampleRateHz - 1) /
             EndpointSampleRateHz;
}

bool Sb16AudioPath::output_paces() const {
  if (!output_ || !output_->self_paced()) {
    return false;
  }
  const bool capture_device = std::any_of(inputs_.begin(), inputs_.end(), [](const InputLine& in) {
    return in.endpoint && in.endpoint->self_paced();
  });
  return !capture_device || dsp_.playback_active();
}

std::uint64_t Sb16AudioPath::frames_to_run() {
  if (!device_paced()) {
    return frames_due_by_clock();
  }
  std::uint64_t frames = 0;
  if (output_paces()) {
    drain_output();
    frames = output_pending_.empty() ? BatchFrames : 0;  // the device took all it was given
  } else {
    std::size_t available = std::numeric_limits<std::size_t>::max();
    for (InputLine& in : inputs_) {
      if (!in.endpoint || !in.endpoint->self_paced()) {
        continue;
      }
      const std::size_t had = in.pending.size();
      in.pending.resize(std::max(MaxPendingSamples, had));
      const std::size_t got =
          in.endpoint->read(std::span(in.pending).subspan(had, in.pending.size() - had));
      in.pending.resize(had + got);
      available = std::min(available, in.pending.size());
    }
    frames = available;
  }
  const Nanoseconds now = clock_.now();
  if (frames > 0) {
    last_device_progress_ = now;
    reference_time_ = now;
    reference_frame_ = frame_index_ + frames;
    return frames;
  }
  if (now - last_device_progress_ >= DeviceStallTimeout) {
    return frames_due_by_clock();
  }
  return 0;
}

void Sb16AudioPath::fill_inputs(std::uint64_t frames) {
  for (InputLine& in : inputs_) {
    const std::size_t had = in.pending.size();
    if (had >= frames) {
      continue;
    }
    in.pending.resize(frames, Silence);
    if (in.endpoint) {
      const std::size_t got = in.endpoint->read(std::span(in.pending).subspan(had, frames - had));
      // A self-paced input that has not delivered (virtual time, a stalled device): silence.
      std::fill(in.pending.begin() + static_cast<std::ptrdiff_t>(had + got), in.pending.end(),
                Silence);
    }
  }
}

void Sb16AudioPath::run_frames(std::uint64_t frames) {
  for (std::uint64_t i = 0; i < frames; ++i) {
    const InputSamples samples{inputs_[Line].pending[i], inputs_[Cd].pending[i],
                               inputs_[Microphone].pending[i]};
    dsp_.capture_frame(mixer_.adc_sample(samples));
    const std::uint8_t playback = dsp_.playback_frame();
    if (output_) {
      output_pending_.push_back(mixer_.output_sample(samples, playback));
    }
  }
  for (InputLine& in : inputs_) {
    in.pending.erase(in.pending.begin(), in.pending.begin() + static_cast<std::ptrdiff_t>(frames));
  }
  frame_index_ += frames;
}

void Sb16AudioPath::drain_output() {
  if (!output_ || output_pending_.empty()) {
    return;
  }
  const std::size_t taken = output_->write(output_pending_);
  output_pending_.erase(output_pending_.begin(),
                        output_pending_.begin() + static_cast<std::ptrdiff_t>(taken));
  if (output_pending_.size() > MaxPendingSamples) {
    output_pending_.erase(output_pending_.begin(),
                          output_pending_.end() - static_cast<std::ptrdiff_t>(MaxPendingSamples));
  }
  output_low_water_ = std::min(output_low_water_, output_pending_.size());
}

void Sb16AudioPath::drop_output_backlog(std::uint64_t frames) {
  output_window_frames_ += frames;
  if (output_window_frames_ < OutputBacklogWindowFrames) {
    return;
  }
  if (output_low_water_ > OutputLeadSamples) {
    output_pending_.erase(output_pending_.begin(),
                          output_pending_.begin() +
                              static_cast<std::ptrdiff_t>(output_low_water_ - OutputLeadSamples));
  }
  output_window_frames_ = 0;
  output_low_water_ = output_pending_.size();
}

void Sb16AudioPath::advance(std::uint64_t frames) {
  if (frames > 0) {
    fill_inputs(frames);
    run_frames(frames);
    drain_output();
    drop_output_backlog(frames);
  }
}

void Sb16AudioPath::tick() {
  advance(frames_to_run());
  schedule_next_tick();
}

void Sb16AudioPath::catch_up() {
  // A device-paced card is as far as its devices have delivered.
  if (!finished_ && !device_paced()) {
    advance(frames_due_by_clock());
  }
}

void Sb16AudioPath::synchronise() {
  if (finished_) {
    return;
  }
  clock_.cancel(next_tick_);
  catch_up();
  next_tick_ = clock_.schedule_at(clock_.now() + 1, [this] { tick(); });
}

void Sb16AudioPath::schedule_next_tick() {
  const Nanoseconds now = clock_.now();
  if (device_paced()) {
    next_tick_ = clock_.schedule_at(now + DevicePollInterval, [this] { tick(); });
    return;
  }
  std::uint64_t ahead = BatchFrames;
  if (const std::optional<std::uint32_t> to_block_end = dsp_.frames_to_block_end()) {
    ahead = std::clamp<std::uint64_t>(*to_block_end, 1, BatchFrames);
  } else if (idle_batches_) {
    ahead = IdleBatchFrames;
  }
  const Nanoseconds at = time_of_frames(frame_index_ + ahead - reference_frame_);
  next_tick_ = clock_.schedule_at(std::max(at, now + 1), [this] { tick(); });
}

}  // namespace pc
