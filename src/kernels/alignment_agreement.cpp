#include "kernels/alignment_agreement.h"

#include <bit>

namespace kernels {

namespace {

constexpr std::size_t CodeBits = EncodedBytes * 8;
constexpr std::size_t PatternWords = CodeBits / 64;

// The code's bits in sample order, the first sample in the top bit of word 0. The code is one
// little-endian number whose most significant bit is the block's first sample.
void append_in_sample_order(const EncodedSignal& code, std::vector<std::uint64_t>& words) {
  for (std::size_t word = 0; word < PatternWords; ++word) {
    std::uint64_t value = 0;
    for (std::size_t byte = 0; byte < 8; ++byte) {
      value = (value << 8) | code[EncodedBytes - 1 - (word * 8 + byte)];
    }
    words.push_back(value);
  }
}

// Every shift's count of agreeing bits; compiled twice, with the processor's population count
// and without it.
template <bool WithPopcnt>
void count_agreements(const std::vector<std::uint64_t>& stream,
                      const std::vector<std::uint64_t>& pattern,
                      std::vector<std::uint16_t>& counts) {
  for (std::size_t pass = 1; pass <= BlockSamples; ++pass) {
    const std::size_t first_word = pass / 64;
    const unsigned shift = static_cast<unsigned>(pass % 64);
    unsigned differing = 0;
    for (std::size_t word = 0; word < PatternWords; ++word) {
      const std::uint64_t high = stream[first_word + word];
      const std::uint64_t low = stream[first_word + word + 1];
      const std::uint64_t window = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
      differing += static_cast<unsigned>(std::popcount(window ^ pattern[word]));
    }
    counts[pass - 1] = static_cast<std::uint16_t>(CodeBits - differing);
  }
}

// 18,432 shifts of 288 words each: with the processor's population count where it has one, a
// quarter of the time of the baseline's bit arithmetic. (Chosen at run time rather than by an
// ifunc, which the sanitizers' runtimes do not survive.)
[[gnu::target("popcnt"), gnu::flatten]] void count_with_popcnt(
    const std::vector<std::uint64_t>& stream, const std::vector<std::uint64_t>& pattern,
    std::vector<std::uint16_t>& counts) {
  count_agreements<true>(stream, pattern, counts);
}

void count_portably(const std::vector<std::uint64_t>& stream,
                    const std::vector<std::uint64_t>& pattern, std::vector<std::uint16_t>& counts) {
  count_agreements<false>(stream, pattern, counts);
}

}  // namespace

std::vector<std::uint16_t> agreement_counts(const EncodedSignal& history_code,
                                            const EncodedSignal& live_code,
                                            const EncodedSignal& pattern_code) {
  std::vector<std::uint64_t> stream;
  append_in_sample_order(history_code, stream);
  append_in_sample_order(live_code, stream);
  stream.push_back(0);  // what a shift past the live code's last bit reads
  std::vector<std::uint64_t> pattern;
  append_in_sample_order(pattern_code, pattern);
  std::vector<std::uint16_t> counts(BlockSamples);
  static const bool has_popcnt = __builtin_cpu_supports("popcnt");
  (has_popcnt ? count_with_popcnt : count_portably)(stream, pattern, counts);
  return counts;
}

Alignment best_alignment(const EncodedSignal& history_code, const EncodedSignal& live_code,
                         const EncodedSignal& pattern_code) {
  const std::vector<std::uint16_t> counts = agreement_counts(history_code, live_code, pattern_code);
  Alignment best;
  for (std::size_t pass = 1; pass <= counts.size(); ++pass) {
    // The test for pass 0 admits the first pass even with a count of 0; the strict comparison
    // keeps the earliest of equals.
    if (best.pass == 0 || counts[pass - 1] > best.agreement_count) {
      best = {pass, counts[pass - 1]};
    }
  }
  return best;
}

}  // namespace kernels
