#include "console/random_words.h"

#include "state/app_state.h"

namespace console {

std::uint16_t random_word() {
  std::uint16_t& s = state::app().random_state;
  const unsigned feedback = ((s >> 1) ^ (s >> 3) ^ (s >> 12)) & 1U;
  s = static_cast<std::uint16_t>((s >> 1) | (feedback << 15));
  return s;
}

void fill_random(std::uint16_t* destination, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    destination[i] = random_word();
  }
}

}  // namespace console
