#include "host_files/sample_format.h"

#include <cassert>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host_files {

void to_card_samples(std::span<const float> values, std::span<std::uint8_t> out) {
  assert(out.size() == values.size());
  std::size_t at = 0;
#if defined(__SSE2__)
  // Sixteen samples a step: each value cut towards zero, the rest (exact at this size) deciding
  // a half away from zero as lround does; the saturating packs clip to the card's steps.
  constexpr std::size_t Step = 16;
  const __m128 lowest = _mm_set1_ps(-2.0F);
  const __m128 highest = _mm_set1_ps(2.0F);
  const __m128 scale = _mm_set1_ps(128.0F);
  const __m128 half = _mm_set1_ps(0.5F);
  const __m128 minus_half = _mm_set1_ps(-0.5F);
  const __m128i middle = _mm_set1_epi32(128);
  const auto steps = [&](const float* four) {
    __m128 value = _mm_loadu_ps(four);
    value = _mm_andnot_ps(_mm_cmpunord_ps(value, value), value);  // not a number: silence
    const __m128 scaled = _mm_mul_ps(_mm_min_ps(_mm_max_ps(value, lowest), highest), scale);
    const __m128i whole = _mm_cvttps_epi32(scaled);
    const __m128 rest = _mm_sub_ps(scaled, _mm_cvtepi32_ps(whole));
    // The comparisons give -1 where they hold.
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(rest, half));
    const __m128i down = _mm_castps_si128(_mm_cmple_ps(rest, minus_half));
    return _mm_add_epi32(_mm_add_epi32(_mm_sub_epi32(whole, up), down), middle);
  };
  for (; at + Step <= values.size(); at += Step) {
    const float* first = values.data() + at;
    const __m128i low = _mm_packs_epi32(steps(first), steps(first + 4));
    const __m128i high = _mm_packs_epi32(steps(first + 8), steps(first + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + at), _mm_packus_epi16(low, high));
  }
#endif
  for (; at < values.size(); ++at) {
    out[at] = to_card_sample(values[at]);
  }
}

}  // namespace host_files
