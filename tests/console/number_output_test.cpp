/*
 * Checks how numbers are laid out on the text screen and in a plain buffer. The screen cases share
 * one fixture helper, which prints from the top left inside a machine program and reads the
 * characters back up to the cursor, so a case checks both the text and where the cursor stops. The
 * buffer formatter needs no machine and is called directly.
 */
#include "console/number_output.h"

#include <gtest/gtest.h>

#include <string>

#include "console/text_screen.h"
#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

using namespace console;
using testing_support::MachineTest;

class NumberOutputTest : public MachineTest {
 protected:
  // What the print leaves on row 0, from column 0, up to the cursor.
  std::string printed(const std::function<void()>& print) {
    std::string text;
    run_program([&] {
      set_cursor(0, 0);
      print();
      // The cursor column serves as the length, so the output must stay on row 0; after a wrap it
      // would no longer measure the text.
      const int end = machine().bios().cursor().column;
      for (int column = 0; column < end; ++column) {
        text.push_back(static_cast<char>(character(0, column)));
      }
    });
    return text;
  }
};

TEST_F(NumberOutputTest, DecimalAndHexForms) {
  const struct {
    std::uint16_t value;
    std::uint8_t width;
    bool hex;
    // The width is a minimum: 5 in width 2 gains one leading blank, while 123 in width 2 keeps all
    // three digits.
    const char* text;
  } cases[] = {
      {5, 2, false, " 5"},  {123, 2, false, "123"},     {0, 1, false, "0"},
      {0, 0, false, "0"},   {65535, 5, false, "65535"}, {28, 2, false, "28"},
      {7, 3, false, "  7"}, {0x220, 3, true, "220"},    {0x280, 1, true, "280"},
      {3, 1, true, "3"},    {0, 4, true, "   0"},
  };
  for (const auto& c : cases) {
    const std::string text =
        printed([&] { c.hex ? print_hex(c.value, c.width) : print_decimal(c.value, c.width); });
    EXPECT_EQ(text, c.text) << c.value << " width " << int{c.width};
  }
}

TEST_F(NumberOutputTest, DspVersionKeepsTwoColumnsForTheMinor) {
  const std::pair<state::DspVersion, const char*> cases[] = {
      {{4, 13}, "4.13"}, {{4, 5}, "4. 5"}, {{3, 2}, "3. 2"}, {{4, 0}, "4. 0"}};
  for (const auto& [version, text] : cases) {
    const state::DspVersion shown = version;  // a lambda cannot capture a structured binding
    EXPECT_EQ(printed([shown] {
                state::app().card.dsp_version = shown;
                print_dsp_version();
              }),
              text);
  }
}

TEST(FormatDecimalZero, FillsWithZerosAndReturnsTheEnd) {
  // The x filler shows how far a call writes: after 7 in width 2 the third character is still x,
  // so no terminator is stored.
  char buffer[8] = "xxxxxxx";
  char* end = format_decimal_zero(7, 2, buffer);
  EXPECT_EQ(end, buffer + 2);
  EXPECT_EQ(std::string(buffer, 3), "07x");
  end = format_decimal_zero(1998, 4, buffer);
  EXPECT_EQ(std::string(buffer, end), "1998");
  end = format_decimal_zero(123, 2, buffer);
  EXPECT_EQ(std::string(buffer, end), "123");
  end = format_decimal_zero(0, 2, buffer);
  EXPECT_EQ(std::string(buffer, end), "00");
}

}  // namespace
