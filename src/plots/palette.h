#pragma once

#include <cairo.h>

namespace plots {

// The colours every picture uses for the same things, so that a threshold or a detection looks
// the same in the timeline, the pattern picture and the calibration.
struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
};

namespace palette {
inline constexpr Colour Ink{0.12, 0.12, 0.14};    // text, axes
inline constexpr Colour Faint{0.45, 0.45, 0.50};  // secondary text
inline constexpr Colour Grid{0.88, 0.88, 0.90};   // grid lines
inline constexpr Colour LaneGround{0.975, 0.975, 0.98};
inline constexpr Colour Signal{0.16, 0.38, 0.70};       // coincidences, waveform, curves
inline constexpr Colour SignalLight{0.62, 0.72, 0.88};  // the envelope's fill
inline constexpr Colour Threshold{0.93, 0.55, 0.05};    // the threshold in use
inline constexpr Colour Suggested{0.10, 0.60, 0.25};    // a suggested threshold, kept energy
inline constexpr Colour Detection{0.85, 0.0, 0.0};      // detections, hits, the best alignment
inline constexpr Colour Before{0.72, 0.72, 0.76};       // energy before the smoothing
}  // namespace palette

inline void use_colour(cairo_t* context, Colour colour, double alpha = 1.0) {
  cairo_set_source_rgba(context, colour.red, colour.green, colour.blue, alpha);
}

}  // namespace plots
