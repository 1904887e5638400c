#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "common/result.h"
#include "pc/audio_endpoint.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/disk_space.h"
#include "pc/dma8237.h"
#include "pc/dos.h"
#include "pc/font.h"
#include "pc/kbc8042.h"
#include "pc/memory.h"
#include "pc/pic8259.h"
#include "pc/port_bus.h"
#include "pc/sb16_audio_path.h"
#include "pc/sb16_config.h"
#include "pc/sb16_dsp.h"
#include "pc/sb16_mixer.h"
#include "pc/screen_snapshot.h"
#include "pc/time_of_day.h"
#include "pc/vga.h"

namespace pc {

struct MachineConfig {
  ClockMode clock = ClockMode::Real;
  std::vector<Sb16Config> cards{Sb16Config{}};  // none: no sound card
  Cpu::Config cpu = Cpu::host_config(true);
  CivilTime start_time = host_local_time();  // the DOS clock at power-on
  std::filesystem::path directory = ".";     // the program's current directory
  // The first card's inputs (line, CD, microphone) and output; none: silence, nowhere.
  std::shared_ptr<AudioInput> line_in;
  std::shared_ptr<AudioInput> cd;
  std::shared_ptr<AudioInput> microphone;
  std::shared_ptr<AudioOutput> output;
  // Room on the disk beyond the host's; none: only the host's file system limits writes.
  std::shared_ptr<DiskSpace> disk_space;
  // Told when a file of the PC could not be saved whole; none: nobody is told.
  DiskNotices disk_notices;
  // The characters the BIOS draws in graphics mode; none: every glyph blank.
  std::shared_ptr<const Font8x16> font;
};

struct Sb16Card {
  Sb16Card(const Sb16Config& config, DmaChannel dma, std::function<void()> raise_irq)
      : dsp(config, dma, std::move(raise_irq)), mixer(config) {}
  Sb16Dsp dsp;
  Sb16Mixer mixer;
  std::unique_ptr<Sb16AudioPath> audio;  // the first card's only: it owns the endpoints
};

struct RunOutcome {
  int exit_code = 0;
  bool powered_off = false;
};

// The virtual PC: owns every device and the firmware services, delivers interrupts at safe
// points, and runs the program on the thread that calls run(). The host talks to it from other
// threads only through the calls marked so.
class Machine {
 public:
  using InterruptVectorTable = std::array<InterruptHandler, 256>;

  static common::Result<std::unique_ptr<Machine>> create(const MachineConfig& config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine the calling thread is running (inside run() only).
  static Machine& current();

  // Runs the program until it terminates or the machine is powered off.
  RunOutcome run(const std::function<void()>& program);

  // Any thread.
  void push_scan_code(std::uint8_t code) { keyboard_.push_scan_code(code); }
  void power_off();
  // Wakes a waiting machine: something outside (an audio device) has news for it.
  void notify_external_event() { ring_doorbell(); }
  bool stopped() const { return stopped_.load(); }
  ScreenSnapshot screen() const;
  // Returns once the screen's generation is other than `generation`, the machine has stopped or
  // `stop` is requested.
  void wait_for_screen_change(std::uint64_t generation, std::stop_token stop) const;

  // Machine thread: devices and services.
  Memory& memory() { return memory_; }
  PortBus& ports() { return ports_; }
  Clock& clock() { return clock_; }
  const WallClock& wall_clock() const { return wall_clock_; }
  Cpu& cpu() { return cpu_; }
  InterruptControllers& interrupt_controllers() { return pics_; }
  Dma8237& dma() { return dma_; }
  KeyboardController& keyboard() { return keyboard_; }
  Vga& vga() { return vga_; }
  Bios& bios() { return bios_; }
  Dos& dos() { return *dos_; }
  const Font8x16& font() const { return config_.font ? *config_.font : blank_font_; }
  InterruptVectorTable& vectors() { return vectors_; }
  Sb16Card* card(std::size_t index) {
    return index < cards_.size() ? cards_[index].get() : nullptr;
  }

  // Machine thread: the program's ways of letting time and interrupts in.
  // Delivers what is pending and runs due events; true when anything happened.
  bool safe_point();
  // HLT: returns after an interrupt or event, or at `until` (machine time).
  void idle(std::optional<Nanoseconds> until = std::nullopt);
  void idle_for(Nanoseconds duration) { idle(clock_.now() + duration); }
  // Returns once the duration has passed, or at the deadline, letting interrupts in meanwhile.
  void wait_for(Nanoseconds duration) { wait_until(clock_.now() + duration); }
  void wait_until(Nanoseconds deadline);
  void set_interrupts_enabled(bool enabled);
  // Whether an interrupt handler is running (at any depth): polls from a handler must not idle.
  bool in_interrupt_handler() const { return handler_depth_ > 0; }
  void publish_screen();

 private:
  Machine(const MachineConfig& config, int directory_fd);
  bool deliver_pending();
  void wait_for_doorbell(std::optional<std::chrono::steady_clock::time_point> deadline);
  bool doorbell_rung();
  void ring_doorbell();

  MachineConfig config_;
  Font8x16 blank_font_{};
  std::uint64_t published_planes_generation_ = 0;  // machine thread only
  int handler_depth_ = 0;
  Memory memory_;
  PortBus ports_;
  Clock clock_;
  WallClock wall_clock_;
  Cpu cpu_;
  InterruptControllers pics_;
  Dma8237 dma_;
  KeyboardController keyboard_;
  Vga vga_;
  InterruptVectorTable vectors_{};
  Bios bios_;
  std::unique_ptr<Dos> dos_;
  std::vector<std::unique_ptr<Sb16Card>> cards_;

  std::mutex doorbell_mutex_;
  std::condition_variable doorbell_;
  bool rung_ = false;
  std::atomic<bool> power_off_requested_{false};
  std::atomic<bool> stopped_{false};

  mutable std::mutex screen_mutex_;
  mutable std::condition_variable_any screen_changed_;
  ScreenSnapshot published_;
};

}  // namespace pc
