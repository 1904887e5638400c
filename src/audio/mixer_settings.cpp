#include "audio/mixer_settings.h"

#include <array>

#include "audio/card_registers.h"
#include "audio/dsp_access.h"
#include "state/app_state.h"

namespace audio {

namespace {

constexpr std::array<std::uint8_t, 5> InputLevels{MixerCdLeft, MixerCdRight, MixerLineLeft,
                                                  MixerLineRight, MixerMicrophone};
constexpr std::array<std::uint8_t, 4> Gains{MixerInputGainLeft, MixerInputGainRight,
                                            MixerOutputGainLeft, MixerOutputGainRight};
constexpr std::uint8_t HighestGain = 0xC0;  // x8
constexpr std::uint8_t VolumeMask = 31;
constexpr int VolumeShift = 3;  // the volume sits in the register's top five bits

}  // namespace

std::uint8_t source_switch_value(state::SignalSource signal_source) {
  switch (signal_source) {
    case state::SignalSource::LineIn:
      return 0x18;  // line left and right
    case state::SignalSource::Cd:
      return 0x06;  // CD left and right
    case state::SignalSource::Microphone:
      break;
  }
  return 0x01;  // microphone
}

void apply_mixer_settings() {
  const state::AppState& app = state::app();
  const std::uint8_t source = source_switch_value(app.input.signal_source);
  mixer_write(MixerReset, source);  // any write resets; start from the power-on state
  mixer_write(MixerOutputSwitches, source);
  mixer_write(MixerInputSwitchesLeft, source);
  mixer_write(MixerInputSwitchesRight, source);
  const auto level = static_cast<std::uint8_t>((app.input.volume & VolumeMask) << VolumeShift);
  for (const std::uint8_t reg : InputLevels) {
    mixer_write(reg, level);  // every input alike, selected or not
  }
  for (const std::uint8_t reg : Gains) {
    mixer_write(reg, HighestGain);
  }
  mixer_write(MixerMicrophoneGainControl, 0x00);
}

}  // namespace audio
