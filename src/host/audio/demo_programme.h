#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

// The `demo` input: a minute of distinct synthetic sounds (chimes, chirps, a short tune, noise
// bursts and more) over a quiet noise floor, at the card's rate and format. A new user with no
// sound card records a pattern from it and sees it detected every time the loop comes round, so
// the programme is the same sample for sample at every start, and every 3-second stretch of it
// rises often enough to be an acceptable pattern.
inline constexpr std::size_t DemoProgrammeSamples = 60 * 6144;

// Computed on first use, then shared.
std::shared_ptr<const std::vector<std::uint8_t>> demo_programme();

}  // namespace host
