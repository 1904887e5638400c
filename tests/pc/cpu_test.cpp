#include "pc/cpu.h"

#include <gtest/gtest.h>

#include "pc/services.h"
#include "support/machine_fixture.h"

namespace {

using pc::Cpu;

TEST(CpuTest, TheInterruptFlagStartsSetAndFollowsCliStiAndFlagWrites) {
  Cpu cpu(Cpu::Config{});
  EXPECT_TRUE(cpu.interrupts_enabled());
  cpu.set_interrupts_enabled(false);
  EXPECT_EQ(cpu.flags() & Cpu::InterruptFlag, 0U);
  cpu.write_flags(Cpu::InterruptFlag);
  EXPECT_TRUE(cpu.interrupts_enabled());
  cpu.write_flags(0);
  EXPECT_FALSE(cpu.interrupts_enabled());
}

// The program tells a processor with identification by flipping the ID flag; no other flag
// than the interrupt flag and that one takes a write.
TEST(CpuTest, TheIdFlagTakesAWriteOnlyWithIdentification) {
  for (const bool identification : {true, false}) {
    Cpu cpu(Cpu::Config{identification, true});
    cpu.write_flags(Cpu::InterruptFlag | Cpu::IdFlag);
    EXPECT_EQ((cpu.flags() & Cpu::IdFlag) != 0, identification) << identification;
    cpu.write_flags(Cpu::InterruptFlag);
    EXPECT_EQ(cpu.flags() & Cpu::IdFlag, 0U) << identification;
    cpu.write_flags(0xFFFFFFFF);
    EXPECT_EQ(cpu.flags(), Cpu::InterruptFlag | (identification ? Cpu::IdFlag : 0U))
        << identification;
  }
}

TEST(CpuTest, IdentificationReportsMmxAsConfiguredAndNothingWithoutIdentification) {
  if (!Cpu::host_config(true).mmx) {
    GTEST_SKIP() << "the host processor has no MMX";
  }
  const pc::CpuidResult with_mmx = Cpu(Cpu::Config{true, true}).identify(1);
  const pc::CpuidResult without_mmx = Cpu(Cpu::Config{true, false}).identify(1);
  EXPECT_NE(with_mmx.edx & Cpu::MmxFeature, 0U);
  EXPECT_EQ(without_mmx.edx & Cpu::MmxFeature, 0U);
  EXPECT_EQ(without_mmx.edx, with_mmx.edx & ~Cpu::MmxFeature) << "only the MMX bit goes";
  EXPECT_FALSE(Cpu::host_config(false).mmx);
  const pc::CpuidResult none = Cpu(Cpu::Config{false, true}).identify(1);
  EXPECT_EQ(none.eax | none.ebx | none.ecx | none.edx, 0U);
}

// Interrupt delivery on a whole machine: only at the safe points and only with interrupts on.
constexpr int CardIrq = 5;
constexpr std::uint8_t CardVector = 0x0D;
constexpr std::uint16_t MasterCommandPort = 0x20;
constexpr std::uint16_t MasterDataPort = 0x21;

int deliveries = 0;
bool interrupts_on_in_handler = true;

void card_handler() {
  ++deliveries;
  interrupts_on_in_handler = pc::Machine::current().cpu().interrupts_enabled();
  pc::port_out(MasterCommandPort, 0x20);
}

struct SafePoint {
  const char* name;
  void (*enter)();
};

const SafePoint SafePoints[] = {
    {"poll_interrupts", pc::poll_interrupts},
    {"halt", pc::halt},
    {"a BIOS wait", [] { pc::bios::wait_us(1000); }},
};

class SafePointTest : public testing_support::MachineTest {
 protected:
  SafePointTest() { deliveries = 0; }
  static void take_the_card_interrupt() {
    pc::dos::set_vector(CardVector, card_handler);
    pc::port_out(MasterDataPort,
                 static_cast<std::uint8_t>(pc::port_in(MasterDataPort) & ~(1U << CardIrq)));
  }
  static void request() { pc::Machine::current().interrupt_controllers().request(CardIrq); }
};

TEST_F(SafePointTest, EachSafePointDeliversAPendingInterruptAndNothingElseDoes) {
  run_program([] {
    take_the_card_interrupt();
    for (const SafePoint& safe_point : SafePoints) {
      deliveries = 0;
      request();
      // Port accesses and screen output are never safe points (the retrace status is a wait).
      pc::port_in(0x21);
      pc::dos::print_text("x$");
      EXPECT_EQ(deliveries, 0) << safe_point.name;
      safe_point.enter();
      EXPECT_EQ(deliveries, 1) << safe_point.name;
    }
    // sti is one too.
    pc::cli();
    request();
    deliveries = 0;
    pc::sti();
    EXPECT_EQ(deliveries, 1) << "sti";
  });
}

TEST_F(SafePointTest, NoSafePointDeliversWhileInterruptsAreOff) {
  run_program([] {
    take_the_card_interrupt();
    pc::cli();
    request();
    for (const SafePoint& safe_point : SafePoints) {
      safe_point.enter();
      EXPECT_EQ(deliveries, 0) << safe_point.name;
    }
    pc::sti();
    EXPECT_EQ(deliveries, 1);
  });
}

// As the processor does when it takes an interrupt: the handler starts with interrupts off, and
// the flag comes back with the return.
TEST_F(SafePointTest, AHandlerRunsWithInterruptsOffAndTheFlagComesBackAfter) {
  run_program([] {
    take_the_card_interrupt();
    interrupts_on_in_handler = true;
    request();
    pc::poll_interrupts();
    EXPECT_EQ(deliveries, 1);
    EXPECT_FALSE(interrupts_on_in_handler);
    EXPECT_TRUE(pc::Machine::current().cpu().interrupts_enabled());
  });
}

}  // namespace
