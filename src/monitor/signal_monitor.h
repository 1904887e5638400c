#pragma once

// SIGNAL SOURCE: the live input as a moving trace in graphics, with the source, the volume, a
// smoothing Filter and the Red line of rise bits chosen by keys. Leaves only through
// menu_restart_with_mode.
namespace monitor {

[[noreturn]] void signal_monitor_screen();

}  // namespace monitor
