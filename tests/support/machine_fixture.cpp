/*
 * Gives each test a machine built on first use, and schedules key presses and checks on its
 * virtual clock for the program to meet as it runs. A scheduled check is entered in
 * checks_not_run_ and erased when it runs, so what TearDown still finds there never ran. The
 * screen helpers read characters and attributes straight from the machine's text memory.
 */
#include "support/machine_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "host/console_font.h"
#include "state/app_state.h"

namespace testing_support {

namespace {

// The machine draws text in graphics with the system's console font, loaded once.
std::shared_ptr<const pc::Font8x16> system_font() {
  // The load happens on the first call only. If it fails, the test that made that call reports it,
  // and later ones get the same null without a message.
  static const std::shared_ptr<const pc::Font8x16> font = [] {
    common::Result<pc::Font8x16> loaded = host::load_system_font();
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return loaded ? std::make_shared<const pc::Font8x16>(*loaded) : nullptr;
  }();
  return font;
}

}  // namespace

pc::Nanoseconds seconds(double value) {
  return static_cast<pc::Nanoseconds>(value * static_cast<double>(pc::NanosecondsPerSecond));
}

MachineTest::MachineTest() {
  config.clock = pc::ClockMode::Virtual;
  config.start_time = pc::CivilTime{1998, 6, 15, 10, 30, 0, 0};
  directory = scratch_.path();
  config.directory = directory;
  config.font = system_font();
}

MachineTest::~MachineTest() {
  // Done by hand because checks_not_run_, which the scheduled callbacks use, is declared after
  // machine_ and would otherwise be destroyed before it.
  machine_.reset();
}

void MachineTest::TearDown() {
  if (!checks_not_run_.empty()) {
    std::ostringstream first_due;
    // The map is ordered by scheduling, so with checks set for 2 s and then 1 s, neither run, this
    // names 2.000.
    first_due << std::fixed << std::setprecision(3) << checks_not_run_.begin()->second;
    ADD_FAILURE() << checks_not_run_.size() << " of " << checks_scheduled_
                  << " scheduled checks never ran; the first was due at " << first_due.str()
                  << " s";
  }
  // Tests machine_ itself, since machine() would build one for a test that never used it.
  for (std::size_t k = 0; machine_ && machine_->card(k) != nullptr; ++k) {
    EXPECT_EQ(machine_->card(k)->dsp.unknown_commands(), 0U)
        << "card " << k << " was sent a command byte its DSP does not know";
  }
}

pc::Machine& MachineTest::machine() {
  if (!machine_) {
    auto created = pc::Machine::create(config);
    EXPECT_TRUE(created.ok());
    machine_ = std::move(created.value());
  }
  return *machine_;
}

pc::RunOutcome MachineTest::run_program(const std::function<void()>& body) {
  return machine().run([&] {
    state::load_app_state();
    body();
  });
}

void MachineTest::press_at(double at_seconds, std::uint8_t make_code) {
  pc::Machine& m = machine();
  m.clock().schedule_at(seconds(at_seconds), [&m, make_code] {
    m.push_scan_code(make_code);
    // The break code is the make code with its top bit set: 0x1C gives 0x9C.
    m.push_scan_code(static_cast<std::uint8_t>(make_code | 0x80));
  });
}

void MachineTest::check_at(double at_seconds, std::function<void()> check) {
  check_at(machine(), at_seconds, std::move(check));
}

void MachineTest::check_at(pc::Machine& m, double at_seconds, std::function<void()> check) {
  const std::size_t id = checks_scheduled_++;
  checks_not_run_.emplace(id, at_seconds);
  m.clock().schedule_at(seconds(at_seconds), [this, id, check = std::move(check)] {
    // Erased before the check runs, so a check that fails or throws still counts as run.
    checks_not_run_.erase(id);
    check();
  });
}

std::uint8_t MachineTest::character(int row, int column) {
  // Each cell is a character byte and then its attribute, 80 cells a row: row 1, column 2 has its
  // character at 2 * 82 = 164 and its attribute at 165.
  return machine().memory().at(pc::Vga::TextBufferAddress)[2 * (row * 80 + column)];
}

std::uint8_t MachineTest::attribute(int row, int column) {
  return machine().memory().at(pc::Vga::TextBufferAddress)[2 * (row * 80 + column) + 1];
}

std::string MachineTest::row_text(int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    text.push_back(static_cast<char>(character(row, column)));
  }
  return text;
}

}  // namespace testing_support
