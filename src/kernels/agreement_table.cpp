/*
 * Builds at compile time a table of how many bits of each byte are zero, 8 less its popcount (0xF0
 * gives 4), and offers it as a copy or by reference.
 */
#include "kernels/agreement_table.h"

#include <bit>

namespace kernels {

namespace {

constexpr AgreementTable make_agreement_table() {
  AgreementTable table{};
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    table[byte] = static_cast<std::uint8_t>(8 - std::popcount(byte));
  }
  return table;
}

constexpr AgreementTable BuiltAgreementTable = make_agreement_table();

}  // namespace

void build_agreement_table(AgreementTable& agreement_table) {
  agreement_table = BuiltAgreementTable;
}

const AgreementTable& built_agreement_table() {
  return BuiltAgreementTable;
}

}  // namespace kernels
