/*
 * Builds the program's record and the block copy behind it in place at fixed physical addresses;
 * the accessors only launder those addresses, so building must come first.
 */
#include "state/app_state.h"

#include <new>

#include "pc/services.h"

namespace state {

void load_app_state() {
  new (pc::physical(AppStateAddress)) AppState{};
}

AppState& app() {
  return *std::launder(reinterpret_cast<AppState*>(pc::physical(AppStateAddress)));
}

void make_last_block_copy_available() {
  new (pc::physical(LastBlockCopyAddress)) PatternSamples{};
}

PatternSamples& last_block_copy() {
  return *std::launder(reinterpret_cast<PatternSamples*>(pc::physical(LastBlockCopyAddress)));
}

}  // namespace state
