#pragma once

#include <cstddef>

#include "kernels/kernel_types.h"

namespace kernels::spectral {

// A single-precision result may be trusted only while every agreement count it gives lies this
// close to an integer; rounding errors seen in practice stay below a tenth of this.
inline constexpr float GuardDistance = 1.0f / 16;

// Agreement statistics of slots 1 to `pattern_count` by cross-correlating the ±1 stream with
// each pattern through the transform: A_k = (18432 + C_k) / 2. Returns false, leaving
// `slot_stats` alone, when some count came out farther than `guard_distance` from an integer;
// the caller then computes exactly. Reads the codes only, with the built agreement table.
// `form` chooses how the spectra are recombined: with the processor's vector instructions where
// it has them, or portably, as a processor without them does.
enum class SpectralForm { Fastest, Portable };
bool correlate_patterns(const ComparisonData& data, std::size_t pattern_count,
                        float guard_distance = GuardDistance,
                        SpectralForm form = SpectralForm::Fastest);

}  // namespace kernels::spectral
