#pragma once

// One frame of the signal monitor: the frame in monitor_frame, filtered when the Filter is on,
// encoded into the red line's bits, and drawn over the last frame's trace after the next
// vertical retrace.
namespace monitor {

void draw_monitor_frame();

}  // namespace monitor
