#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "pc/machine.h"
#include "support/scratch_directory.h"

namespace testing_support {

// A headless machine in virtual time with a directory of its own, for tests that run program
// code or the whole program on it.
class MachineTest : public ::testing::Test {
 protected:
  MachineTest();
  ~MachineTest() override;
  // Fails the test when a check it scheduled never ran or a card was sent a command byte its
  // DSP does not know.
  void TearDown() override;

  // Builds the machine (once); adjust `config` before the first call.
  pc::Machine& machine();
  // Runs `body` as the program, after loading the program's state record.
  pc::RunOutcome run_program(const std::function<void()>& body);
  // Presses a key (make and break) at a machine time.
  void press_at(double seconds, std::uint8_t make_code);
  // Runs `check` on the machine thread at a machine time. Every check must run: a program that
  // ends before one is due fails the test instead of passing it unchecked.
  void check_at(double seconds, std::function<void()> check);
  // The same on a machine that the test built itself.
  void check_at(pc::Machine& machine, double seconds, std::function<void()> check);

  std::string row_text(int row);
  std::uint8_t attribute(int row, int column);
  std::uint8_t character(int row, int column);

  pc::MachineConfig config;
  std::filesystem::path directory;

 private:
  ScratchDirectory scratch_;
  std::unique_ptr<pc::Machine> machine_;
  std::size_t checks_scheduled_ = 0;
  std::map<std::size_t, double> checks_not_run_;  // by scheduling order: the machine time due
};

pc::Nanoseconds seconds(double value);

}  // namespace testing_support
