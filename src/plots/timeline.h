#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "plots/peak_envelope.h"
#include "plots/rect.h"

namespace plots {

struct TimelineLane {
  std::string name;  // "pattern 1 (door.wav)"
  unsigned threshold = 0;
};

struct TimelineSettings {
  std::string title;                // the recording
  std::string subtitle;             // the settings it was scanned with
  std::vector<TimelineLane> lanes;  // one per pattern, in pattern order
  double block_seconds = 3.0;
};

struct TimelineDetection {
  std::size_t lane = 0;
  double time_s = 0;  // where in the recording, from its start
  unsigned coincidence = 0;
  std::string label;  // more to say after the time, e.g. a speed; may be empty
};

// The timeline picture's layout, the same for every recording with this many lanes: where
// the time axis runs and where each lane lies.
struct TimelineGeometry {
  int width = 0;
  int height = 0;
  double plot_left = 0;   // x of time 0
  double plot_width = 0;  // x of the recording's end: plot_left + plot_width
  std::vector<Rect> lanes;
};
TimelineGeometry timeline_geometry(std::size_t lanes);

struct TimelineLanePicture;  // what one lane of the picture shows

// Records a scan as it goes, for the timeline picture: blocks in order with one coincidence per
// lane, and detections. What it holds is bounded by the picture's width, whatever the
// recording's length: coincidences as a min/max envelope (PeakEnvelope) and, of the detections,
// the strongest in each of the envelope's buckets per lane, with how many it stands for. So
// every detection keeps a mark (merged ones at the strongest one's time), and a short
// recording keeps each one at its own time.
class TimelineRecorder {
 public:
  explicit TimelineRecorder(TimelineSettings settings);

  // One block's coincidences, one per lane in lane order, blocks in recording order.
  void add_block(std::span<const unsigned> coincidences);
  // A detection in a block already added (a later time is taken as the last block's).
  void add_detection(const TimelineDetection& detection);

  // More to say in the subtitle, learnt as the scan went (a recording cut short).
  void add_to_subtitle(const std::string& text);
  // The sound after the last whole block, not compared: part of the length the subtitle gives.
  void add_sound_after_blocks(double seconds) { sound_after_blocks_s_ += seconds; }

  // The line under the picture's title: the settings, then the length of sound, the blocks and
  // the detections ("2.9 s of sound, 0 blocks, 0 detections").
  std::string subtitle() const;

  std::size_t blocks() const { return envelope_.blocks(); }
  double duration_s() const;
  std::size_t footprint_bytes() const;
  const PeakEnvelope& envelope() const { return envelope_; }

  // Writes the picture as PNG or SVG by the path's extension: done, or the one-line reason it
  // is not written.
  common::Result<void> draw(const std::string& path) const;

 private:
  // The strongest detection of a bucket and lane, and how many it stands for (0: none). Its
  // label is kept up to 15 bytes, so that the whole record has a fixed size.
  struct KeptDetection {
    double time_s = 0;
    std::uint32_t count = 0;
    std::uint16_t coincidence = 0;
    std::uint8_t label_size = 0;
    std::array<char, 15> label{};
  };
  static void take(KeptDetection& into, const KeptDetection& other);
  void merge_detections();
  // The picture's parts, gathered before it is drawn.
  static std::string detection_label(const KeptDetection& detection);
  TimelineLanePicture lane_picture(std::size_t lane, std::size_t columns) const;
  double coincidence_top() const;

  TimelineSettings settings_;
  PeakEnvelope envelope_;
  // Beside the envelope's buckets, bucket by bucket, a record per lane: made once, its size
  // fixed by the picture's width.
  std::vector<KeptDetection> detections_;
  std::vector<std::uint16_t> values_;  // one block's, reused
  struct Highest {
    unsigned coincidence = 0;
    std::size_t block = 0;
  };
  std::vector<Highest> highest_;  // per lane: how close the pattern came, and where first
  std::size_t detections_seen_ = 0;
  double sound_after_blocks_s_ = 0;
};

}  // namespace plots
