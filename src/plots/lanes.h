#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "plots/rect.h"

namespace plots {

// `count` lanes of equal height stacked down `area`, `gap` apart, top first.
std::vector<Rect> stack_lanes(const Rect& area, std::size_t count, double gap);

// A lane's ground and frame, with its name at its top left inside; the data is drawn over it.
void draw_lane_frame(cairo_t* context, const Rect& lane, const std::string& name);

// The picture's title: a bold first line and a second of settings, across the top.
void draw_title(cairo_t* context, double width, const std::string& title,
                const std::string& subtitle);

// A panel's heading just above it: a bold name and, after it, a plain note.
void draw_panel_heading(cairo_t* context, const Rect& panel, const std::string& name,
                        const std::string& note);

// A lane's drawing stays inside it.
void clip_to(cairo_t* context, const Rect& area);

}  // namespace plots
