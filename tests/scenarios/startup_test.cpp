/*
 * Runs the whole program from shell::program_start on a simulated machine and checks what start-up
 * reports, refuses and leaves behind. Tests alter the configuration and schedule checks at machine
 * times first; start() then adds the report snapshot at 1.9 s and the keys that lead out through
 * the menu, and runs to the end. A start-up that is refused has to end by itself and gets no keys.
 * Whole screens are compared with an ExpectedScreen from report_screen(), and mixer_writes()
 * recovers register writes from the port log.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "pc/services.h"
#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

constexpr std::uint8_t SpaceKey = 0x39;
constexpr std::uint8_t EnterKey = 0x1C;
constexpr std::uint8_t EscKey = 0x01;

// Ends a run that reached the voice prompt: a key at `at` seconds goes on to the main menu,
// then Esc and Enter choose EXIT.
void leave_through_the_menu(pc::Machine& m, double at) {
  // A key is its scan code followed by the same code with bit 7 set for the release: Space is
  // 0x39, then 0xB9.
  const auto press = [&m](double when, std::uint8_t key) {
    m.clock().schedule_at(testing_support::seconds(when), [&m, key] {
      m.push_scan_code(key);
      m.push_scan_code(static_cast<std::uint8_t>(key | 0x80));
    });
  };
  press(at, SpaceKey);
  // Esc only moves the highlight to EXIT, and Enter chooses it. With `at` = 2.0 they come at 2.5
  // and 2.6 s; a check at 2.55 s relies on falling between them.
  press(at + 0.5, EscKey);
  press(at + 0.6, EnterKey);
}

// The whole program on a headless machine: start-up and its report, then a key at 2 s leads
// to the main menu, from which EXIT ends it.
class StartupTest : public MachineTest {
 protected:
  // A start-up that is refused ends before the report is taken and the key is pressed.
  pc::RunOutcome start(bool reaches_the_report = true) {
    if (reaches_the_report) {
      // Taken 0.1 s before the key and kept as a copy, because the menu then replaces this screen.
      check_at(1.9, [this] {
        machine().publish_screen();
        report = machine().screen();
      });
      leave_through_the_menu(machine(), 2.0);
    }
    return machine().run(shell::program_start);
  }

  // A row of the screen as it stood before the key.
  std::string report_row(std::size_t row) {
    std::string text;
    for (std::size_t column = 0; column < 80; ++column) {
      text.push_back(static_cast<char>(report.cells[2 * (row * 80 + column)]));
    }
    return text;
  }

  pc::ScreenSnapshot report;

  std::vector<pc::PortAccess> port_log;
  // (register, value) of every mixer data write, in order.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> mixer_writes(std::uint16_t base) {
    // Pairs each write to the data port, base + 5, with the register last selected through base +
    // 4; one selection holds for several data writes. port_log has to be filled first, or the
    // result is empty.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
    std::uint8_t index = 0;
    for (const pc::PortAccess& a : port_log) {
      if (a.direction == pc::PortDirection::Write && a.port == base + 4) {
        index = a.value;
      } else if (a.direction == pc::PortDirection::Write && a.port == base + 5) {
        writes.emplace_back(index, a.value);
      }
    }
    return writes;
  }
  void log_ports() {
    machine().ports().start_log();
    check_at(1.9, [this] { port_log = machine().ports().take_log(); });
  }
};

// A blank 80 by 25 screen in attribute 0x07 on which text() and paint() work separately: placing
// text leaves the attributes as they are, and painting leaves the characters.
struct ExpectedScreen {
  std::array<std::string, 25> rows;
  std::array<std::array<std::uint8_t, 80>, 25> attributes;

  ExpectedScreen() {
    rows.fill(std::string(80, ' '));
    for (auto& row : attributes) {
      row.fill(0x07);
    }
  }
  void text(std::size_t row, std::size_t column, const std::string& s) {
    rows[row].replace(column, s.size(), s);
  }
  void paint(std::size_t row, std::size_t column, std::size_t count, std::uint8_t attribute) {
    for (std::size_t k = 0; k < count; ++k) {
      attributes[row][column + k] = attribute;
    }
  }
};

// The arguments are the texts just as shown, so a one-digit minor version comes with its blank:
// "4. 5" beside "4.13".
ExpectedScreen report_screen(const std::string& mmx, const std::string& version,
                             const std::string& base, const std::string& irq,
                             const std::string& dma) {
  ExpectedScreen e;
  e.text(1, 21, "Quorvel  v2.2");
  e.text(3, 0, "            Minimum request: SOUND BLASTER 16 & PENTIUM-133");
  e.text(6, 0, "Detect configuration:");
  e.text(8, 0, "      MMX support = " + mmx);
  e.text(9, 0, "   SB16 or higher = Detect");
  e.text(10, 0, "      DSP version = " + version);
  e.text(11, 0, "     Base Address = " + base + "h");
  e.text(12, 0, "              IRQ = " + irq);
  e.text(13, 0, "        DMA 8-bit = " + dma);
  e.text(17, 12, "This Version is designed for fixed patterns parameters:");
  e.text(18, 24, "Sampling rate = 6144 Hz");
  e.text(19, 22, "Duration period = 3 seconds");
  e.text(24, 15, "After hearing the voise Press any key, please");
  // A painted stretch need not match its text: on row 1 columns 0 to 29 are painted, so "v2.2", at
  // columns 30 to 33, keeps 0x07. On row 24 the 45 columns from 15 are exactly the prompt.
  e.paint(1, 0, 30, 0x0F);
  e.paint(3, 12, 16, 0x0F);
  e.paint(24, 15, 45, 0x0F);
  return e;
}

void expect_screen(const pc::ScreenSnapshot& screen, const ExpectedScreen& expected) {
  for (std::size_t row = 0; row < 25; ++row) {
    std::string text;
    for (std::size_t column = 0; column < 80; ++column) {
      text.push_back(static_cast<char>(screen.cells[2 * (row * 80 + column)]));
      EXPECT_EQ(screen.cells[2 * (row * 80 + column) + 1], expected.attributes[row][column])
          << "attribute at row " << row << ", column " << column;
    }
    EXPECT_EQ(text, expected.rows[row]) << "row " << row;
  }
}

TEST_F(StartupTest, ReportShowsTheCardAndWaitsForAKey) {
  std::string title_after_key;
  // At 2.3 s the key of 2.0 s has been pressed and Esc, at 2.5 s, has not. The check has to be
  // scheduled before start(), which runs the machine to its end.
  check_at(2.3, [&] { title_after_key = row_text(4).substr(29, 20); });
  const pc::RunOutcome outcome = start();
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_FALSE(outcome.powered_off);
  expect_screen(report, report_screen("Detect", "4.13", "220", "5", "1"));
  EXPECT_EQ(report.cursor_row, 25);
  // The key led to the main menu.
  EXPECT_EQ(title_after_key, "M A I N      M E N U");
}

TEST_F(StartupTest, ProcessorWithoutMmxIsReportedAndStartUpGoesOn) {
  config.cpu.mmx = false;
  EXPECT_EQ(start().exit_code, 1);
  expect_screen(report, report_screen("Not detect", "4.13", "220", "5", "1"));
}

TEST_F(StartupTest, ProcessorWithoutIdentificationHasNoMmx) {
  config.cpu.identification = false;
  start();
  EXPECT_EQ(report_row(8).substr(0, 30), "      MMX support = Not detect");
}

TEST_F(StartupTest, CardIsFoundAtEachBase) {
  for (const std::uint16_t base :
       std::initializer_list<std::uint16_t>{0x220, 0x240, 0x260, 0x280}) {
    // Each base gets a machine of its own from a copy of the configuration. start() works on the
    // fixture's machine, so its steps are repeated here, with the snapshot at 0.9 s and the key at
    // 1.0 s.
    pc::MachineConfig c = config;
    c.cards.front().base_port = base;
    c.cards.front().irq = 10;
    c.cards.front().dma8 = 3;
    c.cards.front().dsp_major = 4;
    c.cards.front().dsp_minor = 5;
    auto created = pc::Machine::create(c);
    ASSERT_TRUE(created.ok());
    pc::Machine& m = **created;
    pc::ScreenSnapshot card_report;
    check_at(m, 0.9, [&m, &card_report] {
      m.publish_screen();
      card_report = m.screen();
    });
    leave_through_the_menu(m, 1.0);
    EXPECT_EQ(m.run(shell::program_start).exit_code, 1);
    std::ostringstream digits;
    digits << std::hex << base;
    expect_screen(card_report, report_screen("Detect", "4. 5", digits.str(), "10", "3"));
  }
}

TEST_F(StartupTest, LowerBaseWinsOfTwoCards) {
  pc::Sb16Config high;
  high.base_port = 0x280;
  high.dsp_minor = 2;
  pc::Sb16Config low;
  low.base_port = 0x240;
  // The higher base is listed first, so coming first in the list cannot be what makes 240h win;
  // the minor versions, 2 and the default 13, tell whose version is shown.
  config.cards = {high, low};
  start();
  EXPECT_EQ(report_row(10).substr(0, 24), "      DSP version = 4.13");
  EXPECT_EQ(report_row(11).substr(0, 24), "     Base Address = 240h");
}

TEST_F(StartupTest, ResourceRegistersDecodeByFirstMatchingRule) {
  // The cases fit these rules, the first match deciding. Interrupt: bit 3 gives IRQ 10, bit 2
  // gives 7, bit 1 gives 5, otherwise 2, so 0x0F and 0x0A both give 10 and 0x06 gives 7. DMA: bit
  // 0 gives 0, bit 1 gives 1, otherwise 3, so 0x0B gives 0 and 0xE2 gives 1. The vector is 8 + IRQ
  // for IRQs below 8 and 0x70 + IRQ - 8 for the others: 5 gives 0x0D and 10 gives 0x72.
  const struct {
    std::uint8_t interrupt_setup;
    std::uint8_t dma_setup;
    std::uint16_t irq;
    std::uint8_t vector;
    std::uint16_t dma;
  } cases[] = {
      {0x0F, 0x0B, 10, 0x72, 0}, {0x06, 0x03, 7, 0x0F, 0}, {0x02, 0x02, 5, 0x0D, 1},
      {0x01, 0x08, 2, 0x0A, 3},  {0x00, 0x00, 2, 0x0A, 3}, {0xF0, 0xE2, 2, 0x0A, 1},
      {0x0A, 0x20, 10, 0x72, 3},
  };
  for (const auto& c : cases) {
    auto created = pc::Machine::create(config);
    ASSERT_TRUE(created.ok());
    pc::Machine& m = **created;
    // Jumpers set through the card's own resource registers before the program runs.
    for (const auto& [reg, value] : {std::pair{0x80, c.interrupt_setup}, {0x81, c.dma_setup}}) {
      m.ports().out(0x224, static_cast<std::uint8_t>(reg));
      m.ports().out(0x225, value);
    }
    state::AppState found;
    check_at(m, 1, [&] {
      found = *reinterpret_cast<state::AppState*>(m.memory().at(state::AppStateAddress));
    });
    leave_through_the_menu(m, 1.0);
    m.run(shell::program_start);
    EXPECT_EQ(found.card.sb_irq, c.irq) << std::hex << int{c.interrupt_setup};
    EXPECT_EQ(found.card.irq_vector, c.vector) << std::hex << int{c.interrupt_setup};
    EXPECT_EQ(found.card.sb_dma8, c.dma) << std::hex << int{c.dma_setup};
  }
}

TEST_F(StartupTest, EarlyDspIsRefusedWithoutTouchingMixerOrVectors) {
  config.cards.front().dsp_major = 3;
  config.cards.front().dsp_minor = 2;
  machine().ports().start_log();
  const auto vectors_before = machine().vectors();
  const pc::RunOutcome outcome = start(false);
  port_log = machine().ports().take_log();
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(row_text(10).substr(0, 57),
            "*** Sorry, you have early Sound Card (DSP version 3. 2) !");
  EXPECT_EQ(row_text(9), std::string(80, ' '));
  EXPECT_TRUE(mixer_writes(0x220).empty());
  EXPECT_EQ(machine().vectors(), vectors_before);
}

TEST_F(StartupTest, DspFourZeroIsAccepted) {
  config.cards.front().dsp_minor = 0;
  start();
  EXPECT_EQ(report_row(10).substr(0, 24), "      DSP version = 4. 0");
}

TEST_F(StartupTest, NoCardIsRefusedBelowTheMmxLine) {
  config.cards.clear();
  const auto vectors_before = machine().vectors();
  const pc::RunOutcome outcome = start(false);
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(row_text(8).substr(0, 26), "      MMX support = Detect");
  EXPECT_EQ(row_text(10).substr(0, 53), "*** Failed to reset DSP: Sound Blaster not detected !");
  EXPECT_EQ(machine().vectors(), vectors_before);
  EXPECT_EQ(machine().clock().now(), 0u);  // nothing waited
}

// Kept outside the test so that its scheduled check can compare with it. stranger_handler() does
// nothing: it only serves as a vector value that EXIT has to replace.
pc::InterruptHandler original_card_handler = nullptr;
void stranger_handler() {}

TEST_F(StartupTest, ExitFromTheMenuWritesTheSavedRegistersBackAndRestoresTheCardVector) {
  // The voice prompt and the menu have changed the mixer and the card's vector; something
  // changes them once more just before EXIT.
  pc::Machine& m = machine();
  original_card_handler = m.vectors()[0x0D];
  // 2.55 s lies between Esc at 2.5 s and the Enter at 2.6 s that chooses EXIT. The log is started
  // last, so it leaves out the two writes made here.
  check_at(2.55, [&m] {
    EXPECT_NE(m.vectors()[0x0D], original_card_handler);  // the prompt's transfer handler
    m.ports().out(0x224, 0x3C);
    m.ports().out(0x225, 0x00);
    m.vectors()[0x0D] = stranger_handler;
    m.ports().start_log();
  });
  EXPECT_EQ(start().exit_code, 1);
  port_log = m.ports().take_log();
  const auto writes = mixer_writes(0x220);
  // Registers 0x04 to 0x46 in rising order: 0x46 - 0x04 + 1 = 67. The values saved at start-up are
  // the power-on defaults, so those are what must come back.
  ASSERT_EQ(writes.size(), 67u);
  const std::array<std::uint8_t, 0x48> defaults = pc::Sb16Mixer::power_on_defaults();
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].first, 0x04 + i);
    EXPECT_EQ(writes[i].second, defaults[0x04 + i]) << "register " << 0x04 + i;
  }
  EXPECT_EQ(m.card(0)->mixer.reg(0x3C), 0x1F);
  EXPECT_EQ(m.vectors()[0x0D], original_card_handler);
}

TEST_F(StartupTest, KeyTypedDuringDetectionIsFlushed) {
  // Typed before the program reaches the flush: it must not end the voice prompt.
  machine().push_scan_code(EnterKey);
  // Press and release are both queued before the run. The prompt still standing at 1.9 s shows
  // that the key was dropped.
  machine().push_scan_code(EnterKey | 0x80);
  start();
  EXPECT_EQ(report_row(24).substr(15, 45), "After hearing the voise Press any key, please");
}

}  // namespace
