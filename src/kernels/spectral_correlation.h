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
// `form` chooses how the passes around the transforms run: with the best vector instructions the
// processor has (Fastest), with a given set of them, or portably, as a processor without them
// does. A given form is used only where spectral_form_available() says the processor has it.
enum class SpectralForm { Fastest, Avx512, Avx2, Portable };
bool spectral_form_available(SpectralForm form);
bool correlate_patterns(const ComparisonData& data, std::size_t pattern_count,
                        float guard_distance = GuardDistance,
                        SpectralForm form = SpectralForm::Fastest);

}  // namespace kernels::spectral
