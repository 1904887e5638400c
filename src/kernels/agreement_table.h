#pragma once

#include "kernels/kernel_types.h"

namespace kernels {

// Entry b becomes the number of zero bits of b, so entry (x XOR y) counts where x and y agree.
void build_agreement_table(AgreementTable& agreement_table);

// The table as `build_agreement_table` leaves it.
const AgreementTable& built_agreement_table();

}  // namespace kernels
