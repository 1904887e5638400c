#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "block_stream/speed_variants.h"
#include "kernels/kernel_selection.h"
#include "kernels/kernel_types.h"

// The coarse-to-fine speed search. A block without the pattern is the common case, and proving
// that hundreds of variants of nothing are nothing is most of the cost: each block is compared
// with every few variants only (the coarse speeds), and with the variants between them only
// around a coarse speed whose coincidence came within a margin of the threshold.
//
// The rule: a pattern's coarse speeds lie `stride` variants apart, `stride` the widest that
// keeps, at every speed between two coarse ones, at least RetainedFraction of the coincidence
// the pattern gives with itself; measured on the pattern's own variants when they are prepared,
// since how fast the coincidence falls away from the right speed depends on the sound (the
// higher its frequencies, the faster). An occurrence at the threshold then reaches at least the
// fraction that stride keeps of it at the nearest coarse speed, so a coarse speed passes where
// its coincidence reaches ScreenMargin of that (below it, for the noise an occurrence carries).
// Near a coarse speed that passed, within a stride, the speeds of a finer level are compared,
// spaced to keep each of FinerRetainedFractions and screened the same way, and near those that
// pass every speed: a low screen, which a pattern falling away fast needs at its wide coarse
// stride, costs a few comparisons at the next level where sound without the pattern reaches it,
// not every speed between. What is reported is the best variant compared, its statistics
// exactly as the exhaustive search gives them.
namespace block_stream {

inline constexpr double RetainedFraction = 0.25;
inline constexpr std::array<double, 2> FinerRetainedFractions = {0.4, 0.6};
inline constexpr double ScreenMargin = 0.85;
// Beyond this, one coarse speed stands for so many that the levels below it, wherever a block
// reaches its screen, cost more than the coarse speeds saved.
inline constexpr std::size_t WidestStride = 32;

// Chooses each pattern's coarse speeds and screen and packs the coarse variants; `thresholds`
// holds one for every pattern or one per pattern.
void prepare_coarse_speeds(SpeedVariants& variants, const kernels::AgreementTable& agreement_table,
                           std::span<const unsigned> thresholds);

// The variant at `step` steps from speed 0 (negative: slower), and back.
std::size_t variant_at_step(long step);
long step_of_variant(std::size_t variant);

// The coarse stage for every block of the run at once, then for each block the finer levels it
// needs.
void compare_blocks_coarse_to_fine(kernels::KernelForm form, const SpeedVariants& variants,
                                   std::span<const BlockCodes> blocks,
                                   std::span<VariantComparison> best);

}  // namespace block_stream
