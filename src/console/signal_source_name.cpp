/*
 * Gives each input a label padded to ten characters, so that printing one fully covers a longer
 * one.
 */
#include "console/signal_source_name.h"

namespace console {

const char* signal_source_name(state::SignalSource source) {
  switch (source) {
    case state::SignalSource::LineIn:
      return "Line-In   $";
    case state::SignalSource::Cd:
      return "CD        $";
    case state::SignalSource::Microphone:
      break;
  }
  return "Microphone$";
}

}  // namespace console
