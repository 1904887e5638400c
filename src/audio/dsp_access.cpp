/*
 * Talks to the sound card's DSP and mixer through ports at the base address held in the app state,
 * which is read at each access and so must be set first. DSP transfers poll a status bit before
 * moving a byte; mixer accesses select a register, then move its value.
 */
#include "audio/dsp_access.h"

#include "audio/card_registers.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace audio {

namespace {

constexpr int ResetHoldLoops = 255;
constexpr int ResetAnswerPolls = 65536;
constexpr std::uint8_t StatusBit = 0x80;

std::uint16_t card_port(std::uint16_t offset) {
  return static_cast<std::uint16_t>(state::app().card.sb_base_port + offset);
}

}  // namespace

bool dsp_reset() {
  pc::port_out(card_port(DspResetPort), 1);
  // The hold time is a counted loop, as the card needs no more than a few microseconds.
  for (int i = 0; i < ResetHoldLoops; ++i) {
    // The empty statement keeps the compiler from removing the loop.
    asm volatile("" ::: "memory");
  }
  pc::port_out(card_port(DspResetPort), 0);
  for (int poll = 0; poll < ResetAnswerPolls; ++poll) {
    // The data port is read only once a byte is waiting; any answer but 0xAA is discarded and
    // polling goes on.
    if ((pc::port_in(card_port(DspReadStatusPort)) & StatusBit) != 0 &&
        pc::port_in(card_port(DspReadDataPort)) == DspResetAnswer) {
      return true;
    }
  }
  return false;
}

void dsp_write(std::uint8_t value) {
  // Reading this port gives the status, with the top bit set while the DSP is busy.
  while ((pc::port_in(card_port(DspWritePort)) & StatusBit) != 0) {
  }
  pc::port_out(card_port(DspWritePort), value);
}

std::uint8_t dsp_read() {
  // Here the top bit has the opposite sense: set means a byte is ready.
  while ((pc::port_in(card_port(DspReadStatusPort)) & StatusBit) == 0) {
  }
  return pc::port_in(card_port(DspReadDataPort));
}

std::uint8_t mixer_read(std::uint8_t reg) {
  pc::port_out(card_port(MixerIndexPort), reg);
  return pc::port_in(card_port(MixerDataPort));
}

void mixer_write(std::uint8_t reg, std::uint8_t value) {
  pc::port_out(card_port(MixerIndexPort), reg);
  pc::port_out(card_port(MixerDataPort), value);
}

}  // namespace audio
