#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/audio_endpoint.h"
#include "pc/clock.h"
#include "pc/sb16_dsp.h"
#include "pc/sb16_mixer.h"

namespace pc {

// What the card's inputs and output are connected to; null: silence, nowhere.
struct AudioConnections {
  std::shared_ptr<AudioInput> line_in;
  std::shared_ptr<AudioInput> cd;
  std::shared_ptr<AudioInput> microphone;
  std::shared_ptr<AudioOutput> output;
};

// The card's sample clock: at the endpoints' rate it takes one frame from each input, passes
// it through the mixer to the ADC and a running capture, takes a frame from a running playback
// and sends the mix to the output. Frames are processed in batches by a clock event, and a
// batch always stops at the end of a DSP block so that the block's interrupt comes at its
// frame's time.
// Pacing: the machine clock paces the card, except in real time when a device endpoint is
// bound: then capture devices pace it (the card runs when their samples arrive) or, with no
// capture device, the playback device does (the card keeps the device's queue full). While the
// card plays a transfer the playback device paces it even beside capture devices, so that what
// is played reaches the device whole however late or in whatever bursts the capture devices
// deliver (nothing is recorded meanwhile). A device that delivers or takes nothing for a while
// hands pacing back to the clock, so a stalled device never stops the card.
// In real time a clock-paced card with no transfer running runs a second of frames a batch:
// nobody sees them before the next DSP command or mixer change, which bring it up to the present
// first, so a waiting machine is not woken for them. In virtual time the batches stay short:
// their ticks are the steps in which a waiting program's time moves.
class Sb16AudioPath {
 public:
  static constexpr std::uint32_t BatchFrames = 128;
  static constexpr std::uint32_t PlaybackLeadFrames = 1024;
  static constexpr std::uint32_t IdleBatchFrames = EndpointSampleRateHz;

  Sb16AudioPath(Clock& clock, Sb16Dsp& dsp, Sb16Mixer& mixer, AudioConnections connections);
  ~Sb16AudioPath();
  Sb16AudioPath(const Sb16AudioPath&) = delete;
  Sb16AudioPath& operator=(const Sb16AudioPath&) = delete;

  // Completes the output (a file gets its final header); the card stops.
  void finish();

  std::uint64_t frames_processed() const { return frame_index_; }
  // Samples made for the output that its endpoint has not taken yet.
  std::size_t output_backlog() const { return output_pending_.size(); }

 private:
  struct InputLine {
    std::shared_ptr<AudioInput> endpoint;
    std::vector<std::uint8_t> pending;  // delivered by a self-paced input, not yet used
  };

  void tick();
  // Runs the frames due so far, under the settings they were due under.
  void catch_up();
  // Catches up and looks at the DSP afresh soon after: its state is changing.
  void synchronise();
  void schedule_next_tick();
  std::uint64_t frames_due_by_clock() const;
  bool device_paced() const;
  bool output_paces() const;
  std::uint64_t frames_to_run();
  void advance(std::uint64_t frames);
  void fill_inputs(std::uint64_t frames);
  void run_frames(std::uint64_t frames);
  void drain_output();
  // At the end of each window of frames: what stayed held for the output throughout it, beyond
  // a small lead, is dropped, oldest first.
  void drop_output_backlog(std::uint64_t frames);
  Nanoseconds time_of_frames(std::uint64_t frames_from_reference) const;

  Clock& clock_;
  Sb16Dsp& dsp_;
  Sb16Mixer& mixer_;
  std::array<InputLine, 3> inputs_;  // line, CD, microphone
  std::shared_ptr<AudioOutput> output_;
  std::vector<std::uint8_t> output_pending_;
  std::size_t output_low_water_ = 0;  // the least held for the output in this window
  std::uint64_t output_window_frames_ = 0;
  bool devices_may_pace_;
  bool idle_batches_;  // real time: an idle card runs a second of frames at a time

  std::uint64_t frame_index_ = 0;
  // Clock pacing counts frames from here, so that pacing can pass between device and clock.
  Nanoseconds reference_time_ = 0;
  std::uint64_t reference_frame_ = 0;
  Nanoseconds last_device_progress_ = 0;
  EventId next_tick_ = 0;
  bool finished_ = false;
};

}  // namespace pc
