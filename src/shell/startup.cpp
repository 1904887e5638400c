/*
 * Takes the program from launch to the menu and keeps it there. program_start loads AppState and
 * runs start_up once, which finds the processor's and card's features, reports them and saves what
 * exit_program writes back. The card's port has to be found before its version, mixer or interrupt
 * can be read, and the saving has to come before the voice prompt changes the mixer. After that,
 * each ForegroundReentry caught leads into enter_menu.
 */
#include "shell/startup.h"

#include <array>
#include <optional>

#include "audio/card_registers.h"
#include "audio/dsp_access.h"
#include "console/number_output.h"
#include "console/text_screen.h"
#include "pc/services.h"
#include "shell/main_menu.h"
#include "shell/voice_prompt.h"
#include "state/app_state.h"

namespace shell {

namespace {

using console::BrightText;
using console::print_at;
using console::print_text;

constexpr char Banner[] =
    "Quorvel  v2.2\r\n"
    "\r\n"
    "            Minimum request: SOUND BLASTER 16 & PENTIUM-133\r\n"
    "\r\n"
    "\r\n"
    "Detect configuration:\r\n"
    "\r\n"
    "      MMX support = $";
constexpr std::uint8_t BannerColumn = 21;
constexpr std::uint8_t ProductNameLength = 7;

constexpr char MmxPresent[] = "Detect\r\n$";
constexpr char MmxAbsent[] = "Not detect\r\n$";
constexpr char NoCard[] = "\r\n*** Failed to reset DSP: Sound Blaster not detected !\r\n$";
constexpr char EarlyCard[] = "\r\n*** Sorry, you have early Sound Card (DSP version $";
constexpr char EarlyCardEnd[] = ") !\r\n$";
constexpr char CardFound[] = "   SB16 or higher = Detect\r\n      DSP version = $";
constexpr char BaseAddress[] = "\r\n     Base Address = $";
constexpr char IrqLine[] = "h\r\n              IRQ = $";
constexpr char DmaLine[] = "\r\n        DMA 8-bit = $";
constexpr char FixedParameters[] = "This Version is designed for fixed patterns parameters:$";
constexpr char SamplingRate[] = "Sampling rate = 6144 Hz$";
constexpr char Duration[] = "Duration period = 3 seconds$";
constexpr char PressAnyKey[] = "After hearing the voise Press any key, please$";
constexpr std::uint8_t PromptRow = 24;
constexpr std::uint8_t PromptColumn = 15;
constexpr std::uint8_t PromptLength = 45;

constexpr std::array<std::uint16_t, 4> CardBases{0x220, 0x240, 0x260, 0x280};
constexpr std::uint8_t FirstModernDsp = 4;

// Bit 21 of the flags register can be changed by software only on processors that have CPUID.
constexpr std::uint32_t IdFlag = 1U << 21;
constexpr std::uint32_t MmxFeature = 1U << 23;

// Flips the ID flag and reports whether the flip took.
bool id_flag_flips() {
  const std::uint32_t before = pc::read_flags();
  pc::write_flags(before ^ IdFlag);
  return ((pc::read_flags() ^ before) & IdFlag) != 0;
}

void print_report_lines() {
  print_at(17, 12, FixedParameters);
  print_at(18, 24, SamplingRate);
  print_at(19, 22, Duration);
  print_at(PromptRow, PromptColumn, PressAnyKey);
  console::paint_attr(PromptRow, PromptColumn, PromptLength, BrightText);
  console::hide_cursor();
}

// Fills the fields that exit_program writes back. It needs irq_vector from read_card_resources,
// and must run before anything replaces the vector or applies mixer settings.
void save_card_state() {
  state::AppState& app = state::app();
  pc::cli();
  app.startup.saved_card_vector = pc::dos::get_vector(app.card.irq_vector);
  pc::sti();
  for (std::size_t i = 0; i < app.startup.saved_mixer_regs.size(); ++i) {
    app.startup.saved_mixer_regs[i] =
        audio::mixer_read(static_cast<std::uint8_t>(state::FirstSavedMixerRegister + i));
  }
}

}  // namespace

void detect_mmx() {
  state::AppState& app = state::app();
  // Without the identification instruction there is no MMX to ask about.
  const bool identification = id_flag_flips() && id_flag_flips();
  // Two flips leave the ID flag as it was found. The && keeps CPUID from running on a processor
  // without it, where it would be an invalid instruction.
  if (identification && (pc::cpuid(1).edx & MmxFeature) != 0) {
    app.startup.has_mmx = 1;
    print_text(MmxPresent);
  } else {
    print_text(MmxAbsent);
  }
}

bool detect_sound_card() {
  for (const std::uint16_t base : CardBases) {
    // dsp_reset takes no port, so each candidate is stored before it is tried. The first base that
    // answers stays in place; after a failure 0x280 is left.
    state::app().card.sb_base_port = base;
    if (audio::dsp_reset()) {
      return true;
    }
  }
  return false;
}

void read_card_resources() {
  state::AppState& app = state::app();
  const std::uint8_t interrupt_setup = audio::mixer_read(audio::MixerInterruptSetup);
  // The highest of the three bits wins, so a setup of 0x0A gives IRQ 10, and a setup with none of
  // them counts as IRQ 2. Vectors follow the PC's layout: 0x08 + IRQ up to 7, 0x70 + (IRQ - 8)
  // above, hence 0x72 for IRQ 10.
  if ((interrupt_setup & 0x08) != 0) {
    app.card.sb_irq = 10;
    app.card.irq_vector = 0x72;
  } else if ((interrupt_setup & 0x04) != 0) {
    app.card.sb_irq = 7;
    app.card.irq_vector = 0x0F;
  } else if ((interrupt_setup & 0x02) != 0) {
    app.card.sb_irq = 5;
    app.card.irq_vector = 0x0D;
  } else {
    app.card.sb_irq = 2;
    app.card.irq_vector = 0x0A;
  }
  console::print_decimal(app.card.sb_irq, 1);

  print_text(DmaLine);
  const std::uint8_t dma_setup = audio::mixer_read(audio::MixerDmaSetup);
  // Here the lowest bit wins: 0x22 gives channel 1. With neither bit set, channel 3 is assumed
  // without testing for it.
  if ((dma_setup & 0x01) != 0) {
    app.card.sb_dma8 = 0;
  } else if ((dma_setup & 0x02) != 0) {
    app.card.sb_dma8 = 1;
  } else {
    app.card.sb_dma8 = 3;
  }
  console::print_hex(app.card.sb_dma8, 1);
}

namespace {

// Detection, the report and what exit will restore, then the voice prompt, which enters the
// menu: this never returns normally.
[[noreturn]] void start_up() {
  state::AppState& app = state::app();
  console::set_text_mode();

  print_at(1, BannerColumn, Banner);
  // Columns 0 to 29, which takes in the name at 21 to 27; the next call brightens the 16
  // characters of "Minimum request:".
  console::paint_attr(1, 0, BannerColumn + ProductNameLength + 2, BrightText);
  console::paint_attr(3, 12, 16, BrightText);

  detect_mmx();

  if (!detect_sound_card()) {
    print_text(NoCard);
    // Ends directly, not through exit_program, whose vector and mixer values have not been saved
    // yet.
    pc::dos::terminate(1);
  }
  audio::dsp_write(audio::DspGetVersion);
  // The version arrives as two bytes, major first, so the two reads must keep this order.
  app.card.dsp_version.major = audio::dsp_read();
  app.card.dsp_version.minor = audio::dsp_read();
  if (app.card.dsp_version.major < FirstModernDsp) {
    print_text(EarlyCard);
    console::print_dsp_version();
    print_text(EarlyCardEnd);
    pc::dos::terminate(1);
  }

  print_text(CardFound);
  console::print_dsp_version();
  print_text(BaseAddress);
  console::print_hex(app.card.sb_base_port, 3);
  print_text(IrqLine);
  read_card_resources();

  print_report_lines();
  save_card_state();
  state::make_last_block_copy_available();
  // A key typed during detection would otherwise end the voice prompt before it is heard.
  pc::dos::flush_keyboard();
  voice_prompt_loop();
}

}  // namespace

void program_start() {
  state::load_app_state();
  // The foreground loop: every return to the menu unwinds to here, dropping what was running.
  std::optional<state::ForegroundReentry::Entry> menu_entry;
  for (;;) {
    try {
      if (menu_entry) {
        enter_menu(*menu_entry);
      } else {
        start_up();
      }
    } catch (const state::ForegroundReentry& reentry) {
      // Only the entry is kept, and the menu is entered on the next pass, outside the handler, so
      // exceptions do not pile up as the menu is left and entered again.
      menu_entry = reentry.entry;
    }
  }
}

}  // namespace shell
