#pragma once

#include <cstdint>

namespace audio {

// The card at sb_base_port.
bool dsp_reset();
void dsp_write(std::uint8_t value);
std::uint8_t dsp_read();
std::uint8_t mixer_read(std::uint8_t reg);
void mixer_write(std::uint8_t reg, std::uint8_t value);

}  // namespace audio
