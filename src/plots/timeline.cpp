/*
 * Gathers each lane's coincidences block by block, and the detections with them, in a fixed number
 * of buckets, then draws the lanes stacked over one time axis. A detection is kept under the
 * envelope's bucket that holds its time, so its block has to be added before it. Whenever the
 * envelope merges its buckets, the detections merge in step, because both go by the same bucket
 * numbers. Drawing changes nothing in the recorder: the scales and what each lane shows are worked
 * out first, then painted from back to front.
 */
#include "plots/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "plots/axes.h"
#include "plots/canvas.h"
#include "plots/envelope_drawing.h"
#include "plots/lanes.h"
#include "plots/palette.h"
#include "plots/text.h"

namespace plots {

namespace {

constexpr int PictureWidth = 1600;
constexpr double TitleHeight = 58;
constexpr double LaneHeight = 150;
constexpr double LaneGap = 14;
constexpr double AxisHeight = 40;
constexpr double LeftMargin = 56;
constexpr double RightMargin = 20;
// Room at a lane's top for its name and the detections' labels, above the data.
constexpr double LaneHeadroom = 20;
constexpr TextStyle NameStyle{12, true};
constexpr TextStyle LabelStyle{10, false};
constexpr TextStyle NoteStyle{10, false};
// The rows' centres lie 10, 23 and 36 below the lane's top, so the lower two reach past the
// headroom of 20 into the data.
constexpr int LabelRows = 3;
constexpr double LabelRowHeight = 13;
constexpr double MarkRadius = 3.5;

// Two buckets for every pixel column: once merging starts, a column always has one to three.
std::size_t bucket_count() {
  // The plot's width does not depend on the number of lanes, so one lane serves to ask for it:
  // 1600 - 56 - 20 = 1524 columns, hence 3048 buckets, even as the envelope requires.
  return 2 * static_cast<std::size_t>(timeline_geometry(1).plot_width);
}

std::string thousands(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string text;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // 1234567 gets one before the 2 and one before the 5. The first digit is excepted, or 123
    // would become ",123".
    if (at > 0 && (digits.size() - at) % 3 == 0) {
      text += ',';
    }
    text += digits[at];
  }
  return text;
}

}  // namespace

TimelineGeometry timeline_geometry(std::size_t lanes) {
  TimelineGeometry geometry;
  geometry.width = PictureWidth;
  // There is one gap fewer than lanes; the test for zero keeps the unsigned subtraction from
  // wrapping. Two lanes take 2 * 150 + 14 = 314, which makes the picture 58 + 314 + 40 = 412 high.
  const double lanes_height = static_cast<double>(lanes) * LaneHeight +
                              static_cast<double>(lanes > 0 ? lanes - 1 : 0) * LaneGap;
  geometry.height = static_cast<int>(TitleHeight + lanes_height + AxisHeight);
  geometry.plot_left = LeftMargin;
  geometry.plot_width = PictureWidth - LeftMargin - RightMargin;
  geometry.lanes =
      stack_lanes({LeftMargin, TitleHeight, geometry.plot_width, lanes_height}, lanes, LaneGap);
  return geometry;
}

// The settings are moved from, so the lane counts are read from settings_; this relies on
// settings_ and envelope_ being declared ahead of the members that read them. detections_ has one
// slot for every bucket and lane, the lanes of one bucket side by side.
TimelineRecorder::TimelineRecorder(TimelineSettings settings)
    : settings_(std::move(settings)),
      envelope_(settings_.lanes.size(), bucket_count()),
      detections_(envelope_.capacity() * settings_.lanes.size()),
      values_(settings_.lanes.size()),
      highest_(settings_.lanes.size()) {}

void TimelineRecorder::add_to_subtitle(const std::string& text) {
  settings_.subtitle += (settings_.subtitle.empty() ? "" : ", ") + text;
}

// Counts added blocks only, and the time axis ends here; subtitle() adds sound_after_blocks_s_ to
// it.
double TimelineRecorder::duration_s() const {
  return static_cast<double>(envelope_.blocks()) * settings_.block_seconds;
}

void TimelineRecorder::add_block(std::span<const unsigned> coincidences) {
  for (std::size_t lane = 0; lane < values_.size(); ++lane) {
    // A lane the caller gives no value for counts as 0, and values beyond the last lane are
    // ignored.
    const unsigned value = lane < coincidences.size() ? coincidences[lane] : 0;
    values_[lane] = static_cast<std::uint16_t>(std::min<unsigned>(value, 0xFFFF));
    // blocks() is still this block's own index, as the envelope takes the block further down. The
    // strict comparison keeps the earliest of equal blocks, and the first block is taken even at
    // 0. The value compared is the one before the cap at 65535.
    if (envelope_.blocks() == 0 || value > highest_[lane].coincidence) {
      highest_[lane] = {value, envelope_.blocks()};
    }
  }
  // A changed span is the sign that add() has merged the buckets. The detections must follow at
  // once, or the next one would be filed by the new numbering among slots still in the old.
  const std::size_t span = envelope_.blocks_per_bucket();
  envelope_.add(values_);
  if (envelope_.blocks_per_bucket() != span) {
    merge_detections();
  }
}

// Folds one slot into another: the higher coincidence keeps its time and label, a tie leaves the
// one already there, and the counts add up. A slot at 120 standing for 2 and one at 150 standing
// for 1 become the one at 150, standing for 3.
void TimelineRecorder::take(KeptDetection& into, const KeptDetection& other) {
  if (other.count == 0) {
    return;
  }
  // Summed before the assignment below, which overwrites into.count.
  const std::uint32_t count = into.count + other.count;
  if (into.count == 0 || other.coincidence > into.coincidence) {
    into = other;
  }
  into.count = count;
}

// The buckets have merged pairwise: so do the detections kept beside them.
void TimelineRecorder::merge_detections() {
  const std::size_t lanes = settings_.lanes.size();
  const std::size_t half = envelope_.capacity() / 2;
  // Works in place from the front: buckets 0 and 1 go to 0, 2 and 3 to 1, and so on. A slot is
  // written only once its old content has been read, so the loop must run upwards.
  for (std::size_t bucket = 0; bucket < half; ++bucket) {
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      KeptDetection merged = detections_[2 * bucket * lanes + lane];
      take(merged, detections_[(2 * bucket + 1) * lanes + lane]);
      detections_[bucket * lanes + lane] = merged;
    }
  }
  // The upper half is free for new blocks now; detections left there would be counted a second
  // time.
  std::fill(detections_.begin() + static_cast<std::ptrdiff_t>(half * lanes), detections_.end(),
            KeptDetection{});
}

void TimelineRecorder::add_detection(const TimelineDetection& detection) {
  const std::size_t lanes = settings_.lanes.size();
  // Without a block there is no bucket to file under, and blocks() - 1 below would wrap. What is
  // turned away here is not counted in the subtitle either.
  if (detection.lane >= lanes || envelope_.blocks() == 0) {
    return;
  }
  ++detections_seen_;
  // Times before the start go to block 0 and times past the end to the last block. The limit is
  // applied while the number is still a double, since converting one too large for size_t is
  // undefined. With 10 blocks of 0.5 s, a detection at 7.2 s gives 14, then 10, then block 9; its
  // own time is kept unchanged.
  const double block = std::floor(std::max(detection.time_s, 0.0) / settings_.block_seconds);
  const std::size_t block_index =
      std::min(envelope_.blocks() - 1,
               static_cast<std::size_t>(std::min(block, static_cast<double>(envelope_.blocks()))));
  KeptDetection incoming;
  incoming.time_s = detection.time_s;
  incoming.count = 1;
  incoming.coincidence =
      static_cast<std::uint16_t>(std::min<unsigned>(detection.coincidence, 0xFFFF));
  // A label longer than the fixed array is cut to its size; the length is stored, so no terminator
  // is needed.
  incoming.label_size =
      static_cast<std::uint8_t>(std::min(detection.label.size(), incoming.label.size()));
  std::copy_n(detection.label.begin(), incoming.label_size, incoming.label.begin());
  take(detections_[envelope_.bucket_of(block_index) * lanes + detection.lane], incoming);
}

std::size_t TimelineRecorder::footprint_bytes() const {
  // The envelope's part of sizeof(*this) is replaced by the figure it reports itself.
  std::size_t bytes = sizeof(*this) - sizeof(envelope_) + envelope_.footprint_bytes();
  bytes += settings_.title.capacity() + settings_.subtitle.capacity();
  for (const TimelineLane& lane : settings_.lanes) {
    bytes += sizeof(lane) + lane.name.capacity();
  }
  bytes += values_.capacity() * sizeof(std::uint16_t) + highest_.capacity() * sizeof(Highest);
  bytes += detections_.capacity() * sizeof(KeptDetection);
  return bytes;
}

// What one lane of the picture shows, gathered from the recorder before anything is drawn.
struct TimelineLanePicture {
  struct Mark {
    double time_s = 0;
    unsigned coincidence = 0;
    std::string label;  // its time and what more there is to say
  };
  std::string name;  // with how close the pattern came at best
  unsigned threshold = 0;
  std::vector<ColumnRange> columns;  // the coincidences, one range per pixel column
  std::vector<Mark> marks;           // the detections kept, earliest first
};

namespace {

// Where the time runs: the same for every lane and for the axis under the last one.
struct TimeAxis {
  Scale x;
  std::vector<Tick> ticks;
};

TimeAxis time_axis(double duration, const TimelineGeometry& geometry) {
  // With no blocks the scale still runs from 0 to 1, so that it never has an empty range to map.
  return {{0, duration > 0 ? duration : 1, geometry.plot_left,
           geometry.plot_left + geometry.plot_width},
          time_ticks(duration, geometry.plot_width)};
}

// The ticks' times through a lane, below the data.
void draw_time_grid(cairo_t* context, const Rect& area, const TimeAxis& time) {
  use_colour(context, palette::Grid);
  cairo_set_line_width(context, 1);
  for (const Tick& tick : time.ticks) {
    // The half pixel centres the one-pixel line on a pixel column; on a whole coordinate it would
    // be smeared over two.
    cairo_move_to(context, std::round(time.x(tick.value)) + 0.5, area.top);
    cairo_line_to(context, std::round(time.x(tick.value)) + 0.5, area.bottom());
  }
  cairo_stroke(context);
}

void draw_threshold(cairo_t* context, const Rect& area, const Scale& y, unsigned threshold) {
  use_colour(context, palette::Threshold);
  cairo_set_line_width(context, 1.5);
  const double threshold_y = std::round(y(threshold));
  cairo_move_to(context, area.left, threshold_y);
  cairo_line_to(context, area.right(), threshold_y);
  cairo_stroke(context);
  draw_text(context, area.right() - 4, threshold_y - 7, "threshold " + std::to_string(threshold),
            NoteStyle, Align::End);
}

// A line through the lane at the detection's time and a dot at its coincidence.
void draw_mark(cairo_t* context, const Rect& area, const Scale& y, double mark_x,
               unsigned coincidence) {
  use_colour(context, palette::Detection);
  cairo_set_line_width(context, 1);
  cairo_move_to(context, mark_x, area.top);
  cairo_line_to(context, mark_x, area.bottom());
  // Stroking also clears the path; otherwise the arc would be joined to the end of the line.
  cairo_stroke(context);
  cairo_arc(context, mark_x, y(coincidence), MarkRadius, 0, 2 * std::numbers::pi);
  cairo_fill(context);
}

// The rows of labels at a lane's top, each filled from the left; the first starts after the
// lane's name.
class LabelRowsInLane {
 public:
  LabelRowsInLane(cairo_t* context, const Rect& area, const std::string& lane_name)
      : context_(context), area_(area) {
    // Each entry is the x from which its row is still free.
    row_end_.fill(area.left);
    // draw_lane() writes the name later, 8 in from the left; its width and 8 more are reserved
    // here.
    row_end_[0] = area.left + 8 + text_width(context, lane_name, NameStyle) + 8;
  }

  // The label beside the mark at `mark_x` (right of it where it fits), in the first row that
  // has room; a label that finds none is left out.
  void place(double mark_x, const std::string& label) {
    const double width = text_width(context_, label, LabelStyle);
    // With the lane's right edge at 1580, a label 60 wide fits right of a mark at 1500, ending at
    // 1563. At 1530 it would end at 1593, so it goes to the left and starts at 1467.
    const bool room_right = mark_x + 3 + width <= area_.right() - 2;
    const double label_left = room_right ? mark_x + 3 : mark_x - 3 - width;
    for (std::size_t row = 0; row < LabelRows; ++row) {
      // A row knows only its right end and never fills a gap before it, so the marks should come
      // from left to right.
      if (label_left >= row_end_[row]) {
        const double label_y = area_.top + 10 + LabelRowHeight * static_cast<double>(row);
        // A nearly opaque ground keeps the label readable over the data and the lines of other
        // marks.
        use_colour(context_, palette::LaneGround, 0.85);
        cairo_rectangle(context_, label_left - 1, label_y - 6, width + 2, 12);
        cairo_fill(context_);
        use_colour(context_, palette::Detection);
        draw_text(context_, label_left, label_y, label, LabelStyle);
        row_end_[row] = label_left + width + 6;
        return;
      }
    }
  }

 private:
  cairo_t* context_;
  Rect area_;
  std::array<double, LabelRows> row_end_{};
};

// Each detection: its mark, and its time in the first row of labels that has room (the line
// and the dot stay where the label finds none).
void draw_detections(cairo_t* context, const Rect& area, const TimeAxis& time, const Scale& y,
                     const TimelineLanePicture& lane) {
  LabelRowsInLane rows(context, area, lane.name);
  for (const TimelineLanePicture::Mark& mark : lane.marks) {
    // The middle of the pixel column that holds its time.
    const double mark_x = std::min(std::floor(time.x(mark.time_s)), area.right() - 1) + 0.5;
    draw_mark(context, area, y, mark_x, mark.coincidence);
    rows.place(mark_x, mark.label);
  }
}

void draw_lane_border(cairo_t* context, const Rect& area) {
  use_colour(context, palette::Faint);
  cairo_set_line_width(context, 1);
  // The outline runs just outside the area: a left edge of 56 gives a line centred on 55.5, which
  // fills pixel column 55.
  cairo_rectangle(context, std::round(area.left) - 0.5, std::round(area.top) - 0.5,
                  std::round(area.width) + 1, std::round(area.height) + 1);
  cairo_stroke(context);
}

void draw_lane(cairo_t* context, const Rect& area, const TimelineLanePicture& lane,
               const TimeAxis& time, double top_value) {
  // The frame gets no name, because the name is written last, over the data.
  draw_lane_frame(context, area, "");
  const Scale y{0, top_value, area.bottom(), area.top + LaneHeadroom};
  draw_vertical_axis(context, area, y, value_ticks(0, top_value, 4), true);
  draw_time_grid(context, area, time);
  // Keeps the curve, marks and labels inside the lane. It has to be lifted before the border,
  // which lies outside the area and would be cut away.
  clip_to(context, area);
  draw_envelope(context, area, lane.columns, y, palette::Signal);
  draw_threshold(context, area, y, lane.threshold);
  draw_detections(context, area, time, y, lane);
  cairo_reset_clip(context);
  use_colour(context, palette::Ink);
  draw_text(context, area.left + 8, area.top + 10, lane.name, NameStyle);
  draw_lane_border(context, area);
}

}  // namespace

// The time, then the detection's own label if it has one, then in brackets how many detections
// this one stands for, if more than one.
std::string TimelineRecorder::detection_label(const KeptDetection& detection) {
  std::string label = clock_text(detection.time_s, true);
  if (detection.label_size > 0) {
    label += ' ';
    label.append(detection.label.data(), detection.label_size);
  }
  if (detection.count > 1) {
    label += " (";
    label += std::to_string(detection.count);
    label += ')';
  }
  return label;
}

TimelineLanePicture TimelineRecorder::lane_picture(std::size_t lane, std::size_t columns) const {
  const TimelineLane& settings = settings_.lanes[lane];
  TimelineLanePicture picture;
  // How close the pattern came at best (the first block that did).
  picture.name =
      envelope_.blocks() == 0
          ? settings.name
          : settings.name + ": highest " + std::to_string(highest_[lane].coincidence) + " at " +
                clock_text(static_cast<double>(highest_[lane].block) * settings_.block_seconds,
                           true);
  picture.threshold = settings.threshold;
  picture.columns = envelope_.columns(lane, columns);
  // Buckets hold consecutive blocks, so walking them upwards gives the marks in the order of time
  // that the label rows need. A lane has at most one mark per bucket.
  for (std::size_t bucket = 0; bucket < envelope_.buckets_used(); ++bucket) {
    const KeptDetection& detection = detections_[bucket * settings_.lanes.size() + lane];
    if (detection.count > 0) {
      picture.marks.push_back(
          {detection.time_s, detection.coincidence, detection_label(detection)});
    }
  }
  return picture;
}

// One coincidence scale for every lane, so that lanes compare at a glance: up to the highest
// value or threshold, with room above.
double TimelineRecorder::coincidence_top() const {
  // The least top value, so that a silent recording with low thresholds still gets a usable scale.
  double highest = 10;
  for (std::size_t lane = 0; lane < settings_.lanes.size(); ++lane) {
    highest = std::max(highest, static_cast<double>(settings_.lanes[lane].threshold));
    // A single column covers all blocks, so its high is the lane's highest value; it is empty when
    // there are no blocks.
    for (const ColumnRange& range : envelope_.columns(lane, 1)) {
      highest = std::max(highest, range.empty() ? 0.0 : range.high);
    }
  }
  // Adds 8 percent and rounds up to a multiple of ten: 100 becomes 108, then 110.
  return std::ceil(highest * 1.08 / 10) * 10;
}

std::string TimelineRecorder::subtitle() const {
  // The detections counted are all those accepted, including ones merged into another's mark, so
  // the number can exceed the marks drawn.
  return settings_.subtitle + (settings_.subtitle.empty() ? "" : "  ·  ") +
         duration_text(duration_s() + sound_after_blocks_s_) + " of sound, " +
         thousands(envelope_.blocks()) + (envelope_.blocks() == 1 ? " block, " : " blocks, ") +
         thousands(detections_seen_) + (detections_seen_ == 1 ? " detection" : " detections");
}

common::Result<void> TimelineRecorder::draw(const std::string& path) const {
  const TimelineGeometry geometry = timeline_geometry(settings_.lanes.size());
  const TimeAxis time = time_axis(duration_s(), geometry);
  const double top_value = coincidence_top();
  std::vector<TimelineLanePicture> lanes;
  for (std::size_t lane = 0; lane < settings_.lanes.size(); ++lane) {
    // One range per pixel column of the plot.
    lanes.push_back(lane_picture(lane, static_cast<std::size_t>(geometry.plot_width)));
  }
  const std::string title_note = subtitle();
  return write_picture(path, geometry.width, geometry.height, [&](cairo_t* context) {
    draw_title(context, geometry.width, settings_.title, title_note);
    for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
      draw_lane(context, geometry.lanes[lane], lanes[lane], time, top_value);
    }
    // Only the last lane carries the time axis; with no lanes, back() would be undefined.
    if (!geometry.lanes.empty()) {
      draw_horizontal_axis(context, geometry.lanes.back(), time.x, time.ticks, false);
    }
    // The empty lanes are drawn all the same, with this note over the middle of the picture.
    if (envelope_.blocks() == 0) {
      use_colour(context, palette::Faint);
      draw_text(context, geometry.width / 2.0, geometry.height / 2.0,
                "no block compared: the recording is shorter than one block", {14, false},
                Align::Centre);
    }
  });
}

}  // namespace plots
