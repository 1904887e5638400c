#pragma once

namespace live {

// The card's handler during a comparison: each filled half of sample_buffers is copied raw into
// last_block_copy, smoothed and encoded into live_code, and handed to the loop. A block that
// completes while the loop is still busy with the previous one is held back instead (the newest
// replacing an older waiting one) and taken over by the loop when it comes back for a block.
void comparison_block_handler();

// The loop's side: takes a held-back block into last_block_copy and live_code, if there is one.
void take_held_block();

}  // namespace live
