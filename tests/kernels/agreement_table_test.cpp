/*
 * Checks the table that gives the number of zero bits in a byte. Looked up with the XOR of two
 * bytes, it counts the bit positions in which they agree.
 */
#include "kernels/agreement_table.h"

#include <gtest/gtest.h>

#include <bit>

namespace kernels {
namespace {

TEST(BuildAgreementTable, CountsTheZeroBitsOfEveryByte) {
  AgreementTable table{};
  build_agreement_table(table);
  EXPECT_EQ(table[0x00], 8);
  EXPECT_EQ(table[0xFF], 0);
  EXPECT_EQ(table[0x81], 6);
  for (unsigned byte = 0; byte < 256; ++byte) {
    ASSERT_EQ(table[byte], 8 - std::popcount(byte)) << byte;
  }
  // The shared ready-made table must match one built here.
  EXPECT_EQ(table, built_agreement_table());
}

TEST(BuildAgreementTable, LooksUpAgreementsOfTwoBytes) {
  AgreementTable table{};
  build_agreement_table(table);
  // 0b1100'1010 and 0b1001'1010 differ in bits 6 and 4 only.
  EXPECT_EQ(table[0b1100'1010 ^ 0b1001'1010], 6);
}

}  // namespace
}  // namespace kernels
