/*
 * Draws the console's random words from the one random_state in AppState, so the order of calls
 * decides which words a caller gets.
 */
#include "console/random_words.h"

#include "kernels/noise_generator.h"
#include "state/app_state.h"

namespace console {

std::uint16_t random_word() {
  return kernels::next_random_word(state::app().random_state);
}

void fill_random(std::uint16_t* destination, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    destination[i] = random_word();
  }
}

void fill_random(kernels::EncodedSignal& code) {
  kernels::fill_random_code(code, state::app().random_state);
}

}  // namespace console
