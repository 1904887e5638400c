#pragma once

#include <string>
#include <string_view>

#include "event_outputs/event_output.h"

namespace event_outputs {

// PREFIX/SOURCE/PATTERN for a pattern's event, PREFIX/SOURCE/TYPE for a source's own ("gap",
// "ended"), each name made a safe topic level (topic_level).
std::string event_topic(std::string_view prefix, const Event& event);

// PREFIX/status: "online" while connected, "offline" (the last will) otherwise; retained.
std::string status_topic(std::string_view prefix);

}  // namespace event_outputs
