/*
 * Wires the PC's devices together and runs the program on the calling thread. Devices and other
 * threads only request interrupts or ring the doorbell; the work itself happens at safe points,
 * where due events run, the keyboard is served and pending interrupts reach their handlers. Idling
 * publishes the screen and then sleeps, or moves virtual time on, until the next event. Host
 * threads read the screen as snapshots under a mutex.
 */
#include "pc/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

namespace pc {

namespace {

// Interrupt handlers take no arguments, so they find their machine through this pointer, which is
// set while run() executes on this thread.
thread_local Machine* running_machine = nullptr;

constexpr std::uint8_t NonSpecificEoi = 0x20;
constexpr std::uint8_t MasterVectorBase = 0x08;
constexpr std::uint8_t SlaveVectorBase = 0x70;
constexpr std::size_t LinesPerController = 8;

// The BIOS's handlers for hardware interrupts nobody has claimed: acknowledge and return.
void unclaimed_master_interrupt() {
  Machine::current().ports().out(InterruptControllers::MasterCommandPort, NonSpecificEoi);
}

void unclaimed_slave_interrupt() {
  PortBus& ports = Machine::current().ports();
  // The slave's requests arrive through a line of the master, so both controllers have a request
  // in service and both need the end of interrupt.
  ports.out(InterruptControllers::SlaveCommandPort, NonSpecificEoi);
  ports.out(InterruptControllers::MasterCommandPort, NonSpecificEoi);
}

// Restores the interrupt flag as IRET would, also when a handler leaves by unwinding.
// IRET on every way out of a handler, the unwinding back to the menu included: the flags come
// back and the handler is no longer running.
class InterruptReturn {
 public:
  InterruptReturn(Cpu& cpu, int& handler_depth)
      : cpu_(cpu), enabled_(cpu.interrupts_enabled()), handler_depth_(handler_depth) {
    ++handler_depth_;
  }
  ~InterruptReturn() {
    --handler_depth_;
    cpu_.set_interrupts_enabled(enabled_);
  }
  InterruptReturn(const InterruptReturn&) = delete;
  InterruptReturn& operator=(const InterruptReturn&) = delete;

 private:
  Cpu& cpu_;
  bool enabled_;
  int& handler_depth_;
};

}  // namespace

common::Result<std::unique_ptr<Machine>> Machine::create(const MachineConfig& config) {
  // O_PATH gives a handle that serves only as the base for relative file calls; DosFiles closes it
  // in the end.
  const int directory_fd = ::open(config.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0) {
    return common::Result<std::unique_ptr<Machine>>::failure(
        "cannot use directory " + config.directory.string() + ": " + std::strerror(errno));
  }
  return std::unique_ptr<Machine>(new Machine(config, directory_fd));
}

Machine::Machine(const MachineConfig& config, int directory_fd)
    : config_(config),
      clock_(config.clock),
      wall_clock_(config.start_time, clock_),
      cpu_(config.cpu),
      dma_(memory_),
      keyboard_([this] { pics_.request(KeyboardController::Irq); }, [this] { ring_doorbell(); }),
      vga_(memory_, clock_, [this](Nanoseconds deadline) { wait_until(deadline); }),
      bios_(*this),
      dos_(std::make_unique<Dos>(*this, directory_fd, config.disk_space, config.disk_notices)) {
  pics_.register_ports(ports_);
  dma_.register_ports(ports_);
  keyboard_.register_ports(ports_);
  vga_.register_ports(ports_);
  for (const Sb16Config& card_config : config.cards) {
    // Copied so that the callback, which outlives this loop, holds the number and not a reference
    // to the configuration.
    const int irq = card_config.irq;
    auto card = std::make_unique<Sb16Card>(card_config, DmaChannel(dma_, card_config.dma8),
                                           [this, irq] { pics_.request(irq); });
    card->dsp.register_ports(ports_);
    card->mixer.register_ports(ports_);
    cards_.push_back(std::move(card));
  }
  // Only the first card is given an audio path; the others still have their ports, DMA channel and
  // IRQ.
  if (!cards_.empty()) {
    Sb16Card& first = *cards_.front();
    first.audio = std::make_unique<Sb16AudioPath>(
        clock_, first.dsp, first.mixer,
        AudioConnections{config.line_in, config.cd, config.microphone, config.output});
  }
  for (std::size_t line = 0; line < LinesPerController; ++line) {
    // IRQ 0 to 7 land on vectors 0x08 to 0x0F, IRQ 8 to 15 on 0x70 to 0x77.
    vectors_[MasterVectorBase + line] = unclaimed_master_interrupt;
    vectors_[SlaveVectorBase + line] = unclaimed_slave_interrupt;
  }
  vectors_[Bios::KeyboardVector] = Bios::keyboard_interrupt;
  bios_.set_video_mode(Bios::TextMode);
  publish_screen();
}

Machine::~Machine() = default;

Machine& Machine::current() {
  assert(running_machine != nullptr);
  return *running_machine;
}

RunOutcome Machine::run(const std::function<void()>& program) {
  assert(running_machine == nullptr);
  running_machine = this;
  RunOutcome outcome;
  try {
    program();
    outcome = {0, false};  // a program that returns ends like DOS terminate with code 0
  } catch (const MachineStop& stop) {
    outcome = {stop.exit_code, stop.powered_off};
  }
  running_machine = nullptr;
  for (const auto& card : cards_) {
    if (card->audio) {
      card->audio->finish();
    }
  }
  publish_screen();
  stopped_.store(true);
  {
    // A waiter holds this mutex from checking its condition until it sleeps, so taking it after
    // setting stopped_ means the notification cannot fall in between. The new generation wakes
    // waiters even if the last screen was unchanged.
    std::lock_guard lock(screen_mutex_);
    ++published_.generation;
  }
  screen_changed_.notify_all();
  return outcome;
}

void Machine::power_off() {
  // The flag is set before the ring, so a machine woken by it finds the request at its next safe
  // point.
  power_off_requested_.store(true);
  ring_doorbell();
}

void Machine::ring_doorbell() {
  {
    std::lock_guard lock(doorbell_mutex_);
    rung_ = true;
  }
  doorbell_.notify_one();
}

bool Machine::doorbell_rung() {
  std::lock_guard lock(doorbell_mutex_);
  return rung_;
}

void Machine::wait_for_doorbell(std::optional<std::chrono::steady_clock::time_point> deadline) {
  // A ring that came before the wait still counts, because rung_ stays set until the next safe
  // point clears it.
  std::unique_lock lock(doorbell_mutex_);
  if (deadline) {
    doorbell_.wait_until(lock, *deadline, [this] { return rung_; });
  } else {
    doorbell_.wait(lock, [this] { return rung_; });
  }
}

bool Machine::safe_point() {
  {
    // Cleared before looking for work: a ring that arrives during the work stays set and ends the
    // next wait at once, where clearing afterwards would lose it.
    std::lock_guard lock(doorbell_mutex_);
    rung_ = false;
  }
  if (power_off_requested_.load()) {
    throw MachineStop{0, true};
  }
  bool happened = clock_.run_due_events();
  keyboard_.service();
  // Delivery comes last so that interrupts raised by the events and the keyboard go out in this
  // same pass. It stands left of the || so that it runs even when an event already did.
  happened = deliver_pending() || happened;
  return happened;
}

bool Machine::deliver_pending() {
  bool delivered = false;
  while (cpu_.interrupts_enabled()) {
    const std::optional<std::uint8_t> vector = pics_.acknowledge_pending();
    if (!vector) {
      break;
    }
    delivered = true;
    const InterruptHandler handler = vectors_[*vector];
    // Must be built before the flag is cleared, since it records the flag to restore. It is
    // destroyed at the end of each pass, which re-enables interrupts and lets the loop take the
    // next request.
    const InterruptReturn iret(cpu_, handler_depth_);
    cpu_.set_interrupts_enabled(false);
    if (handler != nullptr) {
      handler();
    }
  }
  return delivered;
}

void Machine::idle(std::optional<Nanoseconds> until) {
  // Something ran, so the caller gets to recheck what it waits for before any time passes.
  if (safe_point()) {
    return;
  }
  publish_screen();
  std::optional<Nanoseconds> wake = clock_.next_event_time();
  // The earlier time wins: with an event at 5 ms and a limit of 3 ms, the wake time is 3 ms.
  if (until && (!wake || *until < *wake)) {
    wake = until;
  }
  if (clock_.mode() == ClockMode::Virtual) {
    if (!wake) {
      wait_for_doorbell(std::nullopt);  // nothing will happen until the host sends something
    } else if (!doorbell_rung()) {
      // Skipped when the host has rung since the safe point, so its input is handled before
      // virtual time moves.
      clock_.advance_to(*wake);
    }
  } else if (wake) {
    wait_for_doorbell(clock_.host_time_of(*wake));
  } else {
    wait_for_doorbell(std::nullopt);
  }
  safe_point();
}

void Machine::wait_until(Nanoseconds deadline) {
  // One idle() may end early on an interrupt or a ring, hence the loop.
  while (clock_.now() < deadline) {
    idle(deadline);
  }
}

void Machine::set_interrupts_enabled(bool enabled) {
  cpu_.set_interrupts_enabled(enabled);
  if (enabled) {
    // Interrupts held back while the flag was clear are delivered here, before the caller
    // continues; a requested power-off also throws from here.
    safe_point();
  }
}

void Machine::publish_screen() {
  const std::uint8_t* text = vga_.text_buffer();
  const CursorPosition cursor = bios_.cursor();
  const VideoMode mode = vga_.mode();
  const bool graphics = mode == VideoMode::Graphics;
  std::shared_ptr<const GraphicsPixelArray> pixels;
  if (graphics) {
    // Composed only when the planes changed since the last snapshot.
    if (published_planes_generation_ != vga_.planes_generation() || !published_.pixels) {
      auto composed = std::make_shared<GraphicsPixelArray>();
      vga_.compose_pixels(*composed);
      pixels = std::move(composed);
    }
  }
  {
    std::lock_guard lock(screen_mutex_);
    // In graphics mode no new composition means no change; in text mode a leftover picture means
    // the mode has just changed.
    const bool same_pixels = graphics ? !pixels : !published_.pixels;
    if (published_.mode == mode && same_pixels &&
        std::memcmp(published_.cells.data(), text, published_.cells.size()) == 0 &&
        published_.cursor_row == cursor.row && published_.cursor_column == cursor.column) {
      return;
    }
    published_.mode = mode;
    std::memcpy(published_.cells.data(), text, published_.cells.size());
    published_.cursor_row = cursor.row;
    published_.cursor_column = cursor.column;
    if (!graphics) {
      published_.pixels.reset();
    } else if (pixels) {
      // The old array is replaced, not redrawn, so snapshots already handed out keep their
      // picture.
      published_.pixels = std::move(pixels);
    }
    published_planes_generation_ = vga_.planes_generation();
    ++published_.generation;
  }
  screen_changed_.notify_all();
}

ScreenSnapshot Machine::screen() const {
  std::lock_guard lock(screen_mutex_);
  return published_;
}

void Machine::wait_for_screen_change(std::uint64_t generation, std::stop_token stop) const {
  std::unique_lock lock(screen_mutex_);
  // Returns at once if the screen has moved on since the caller's snapshot, or the machine has
  // stopped; a stop request also ends the wait.
  screen_changed_.wait(lock, stop,
                       [&] { return published_.generation != generation || stopped_.load(); });
}

}  // namespace pc
