#pragma once

#include <cstdint>

#include "pc/service_types.h"

namespace audio {

// The card's transfers over the 8-bit DMA channel, 6144 Hz unsigned mono. Every start operation
// returns at once; the end of a transfer or of a half is told only through the AppState flags.

// One buffer, one pass, one interrupt: transfer_direction Record records 18,688 samples into
// record_lead_in and pattern_buffer, Play plays the 18,432 of pattern_buffer.
void start_single_transfer();
// The 36,864 samples of both sample_buffers, single-shot.
void play_prompt();
// Continuous capture into monitor_ring, `handler` called every 240 samples.
void start_monitor_capture(pc::InterruptHandler handler);
// Continuous capture into both sample_buffers as one ring, `handler` called every 18,432 samples.
void start_comparison_capture(pc::InterruptHandler handler);

// The card's handler of single-shot transfers: sets transfer_done and masks the channel.
void single_transfer_handler();
// Stops the card's DMA channel from moving bytes.
void mask_dma_channel();
// How every card handler begins: interrupts back on, end of interrupt, card acknowledged.
void card_interrupt_prologue();

}  // namespace audio
