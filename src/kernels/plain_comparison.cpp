#include "kernels/plain_comparison.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/comparison_passes.h"

namespace kernels::plain {

namespace {

static_assert(std::endian::native == std::endian::little,
              "codes are little-endian numbers read a 16-bit word at a time");

constexpr std::size_t CodeWords = EncodedBytes / 2;
constexpr std::size_t ShiftIterationWords = 64;
constexpr std::size_t CountIterationWords = 8;

// From this pass on, the lower half of the live code holds no bit that can still reach the
// history, so the shift starts in the middle of the live code.
constexpr std::size_t SecondStageFirstPass = 9219;
constexpr std::size_t SecondStageFirstWord = CodeWords / 2;

// Shifts words first_word to the end of `code` left by one bit, `carry` entering the lowest;
// returns the bit that leaves the top. Each word takes in the top bit that the word below had
// before the shift, so the words of an iteration are independent of one another.
unsigned shift_left(std::uint8_t* code, std::size_t first_word, unsigned carry) {
  for (std::size_t iteration = first_word; iteration < CodeWords;
       iteration += ShiftIterationWords) {
    std::array<std::uint16_t, ShiftIterationWords> words;
    std::memcpy(words.data(), code + 2 * iteration, sizeof words);
    std::array<std::uint16_t, ShiftIterationWords> shifted;
    shifted[0] = static_cast<std::uint16_t>((unsigned{words[0]} << 1) | carry);
    for (std::size_t word = 1; word < ShiftIterationWords; ++word) {
      shifted[word] = static_cast<std::uint16_t>((words[word] << 1) | (words[word - 1] >> 15));
    }
    carry = words[ShiftIterationWords - 1] >> 15;
    std::memcpy(code + 2 * iteration, shifted.data(), sizeof shifted);
  }
  return carry;
}

std::uint16_t count_agreements(const std::uint8_t* history, const std::uint8_t* pattern,
                               const AgreementTable& agreement_table) {
  unsigned pass_total = 0;
  for (std::size_t iteration = 0; iteration < CodeWords; iteration += CountIterationWords) {
    std::array<std::uint16_t, CountIterationWords> history_words;
    std::array<std::uint16_t, CountIterationWords> pattern_words;
    std::memcpy(history_words.data(), history + 2 * iteration, sizeof history_words);
    std::memcpy(pattern_words.data(), pattern + 2 * iteration, sizeof pattern_words);
    // Low and high bytes count in two 8-bit lanes of one 16-bit sum; neither passes 64.
    unsigned lanes = 0;
    for (std::size_t word = 0; word < CountIterationWords; ++word) {
      const unsigned difference = unsigned{history_words[word]} ^ pattern_words[word];
      lanes += agreement_table[difference & 0xFF];
      lanes += unsigned{agreement_table[difference >> 8]} << 8;
    }
    pass_total += (lanes & 0xFF) + (lanes >> 8);
  }
  return static_cast<std::uint16_t>(pass_total);
}

}  // namespace

void compare_one_pattern(const ComparisonData& data) {
  std::uint8_t* live = data.live_code.data();
  std::uint8_t* history = data.history_code.data();
  const std::uint8_t* pattern = data.pattern_codes[0].data();
  ComparisonStats stats;
  start_statistics(stats);
  for (std::size_t pass = 1; pass <= ComparisonPasses; ++pass) {
    // The fed bit never reaches the history within the call, whichever it is.
    const bool second_stage = pass >= SecondStageFirstPass;
    const unsigned feed = second_stage ? 1 : 0;
    const unsigned live_top = shift_left(live, second_stage ? SecondStageFirstWord : 0, feed);
    shift_left(history, 0, live_top);
    add_agreement_count(stats, count_agreements(history, pattern, data.agreement_table));
    if (pass % SafePointPasses == 0) {
      data.safe_point();
    }
  }
  data.slot_stats[0] = stats;
}

}  // namespace kernels::plain
