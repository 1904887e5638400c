#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "pc/clock.h"
#include "pc/memory.h"
#include "pc/port_bus.h"
#include "pc/screen_snapshot.h"

namespace pc {

// The VGA as the program uses it: the colour text buffer at 0xB8000 (mode 3), the four bit
// planes of mode 0x12 with the sequencer's map mask and the graphics controller's mode and read
// map select registers, and the input status register with a 70 Hz vertical retrace.
// Differences from the chip: the planes are reached only through the pixel calls of the BIOS,
// not through a memory window at 0xA0000; a pixel write is write mode 0 with set/reset off and
// every bit of the bit mask (it changes exactly the planes the map mask enables, each to its
// bit of the colour); a pixel read composes the colour from all four planes, as the BIOS's read
// does by stepping the read map itself. The other registers of both sets are kept but act on
// nothing. Status reads let time pass so that polling costs nothing: in real time a read that
// repeats the answer of the read before it waits for the next edge of the retrace; in virtual
// time every read moves time a small step. Interrupts are let in meanwhile.
class Vga {
 public:
  static constexpr std::uint32_t TextBufferAddress = 0xB8000;
  static constexpr std::uint16_t SequencerIndexPort = 0x3C4;
  static constexpr std::uint16_t SequencerDataPort = 0x3C5;
  static constexpr std::uint16_t GraphicsIndexPort = 0x3CE;
  static constexpr std::uint16_t GraphicsDataPort = 0x3CF;
  static constexpr std::uint16_t InputStatusPort = 0x3DA;
  static constexpr std::uint8_t MapMaskIndex = 2;
  static constexpr std::uint8_t ReadMapSelectIndex = 4;
  static constexpr std::uint8_t GraphicsModeIndex = 5;
  static constexpr std::uint8_t VerticalRetraceBit = 0x08;
  static constexpr Nanoseconds FramePeriod = NanosecondsPerSecond / 70;
  static constexpr Nanoseconds RetraceLength = 64'000;  // two of the 449 scan lines
  static constexpr Nanoseconds StatusPollStep = 20'000;
  static constexpr int Planes = 4;
  static constexpr int PlaneBytes = GraphicsPixels / 8;  // 38,400

  // `wait_until` lets machine time pass to a moment, delivering interrupts and events meanwhile.
  Vga(Memory& memory, Clock& clock, std::function<void(Nanoseconds)> wait_until);
  void register_ports(PortBus& bus);

  std::uint8_t* text_buffer() { return memory_.at(TextBufferAddress); }

  // The mode the BIOS set; entering graphics clears the planes and resets both register sets.
  void set_mode(VideoMode mode);
  VideoMode mode() const { return mode_; }

  void write_pixel(int x, int y, std::uint8_t colour);
  std::uint8_t read_pixel(int x, int y) const;
  // Text in graphics, by character cell (80 x 30): the glyph in `colour` on black, in every
  // plane whatever the map mask (the BIOS programs the planes itself for text).
  void draw_glyph(int column, int row, const std::array<std::uint8_t, GlyphHeight>& glyph,
                  std::uint8_t colour);
  // The cell's pixels that are not black, as a glyph's rows.
  std::array<std::uint8_t, GlyphHeight> cell_pattern(int column, int row) const;
  // Moves every text row of the graphics screen up by one and blanks the last.
  void scroll_graphics_text();
  // Every pixel's colour, row by row.
  void compose_pixels(GraphicsPixelArray& pixels) const;
  // Grows with every change of the planes.
  std::uint64_t planes_generation() const { return planes_generation_; }

  std::uint8_t sequencer_register(std::uint8_t index) const { return sequencer_[index]; }
  std::uint8_t graphics_register(std::uint8_t index) const { return graphics_[index]; }

  // Port handlers.
  std::uint8_t read_input_status();
  void write_sequencer_index(std::uint8_t value) { sequencer_index_ = value % SequencerRegisters; }
  std::uint8_t read_sequencer_index() { return sequencer_index_; }
  void write_sequencer_data(std::uint8_t value) { sequencer_[sequencer_index_] = value; }
  std::uint8_t read_sequencer_data() { return sequencer_[sequencer_index_]; }
  void write_graphics_index(std::uint8_t value) { graphics_index_ = value % GraphicsRegisters; }
  std::uint8_t read_graphics_index() { return graphics_index_; }
  void write_graphics_data(std::uint8_t value) { graphics_[graphics_index_] = value; }
  std::uint8_t read_graphics_data() { return graphics_[graphics_index_]; }

 private:
  static constexpr std::uint8_t SequencerRegisters = 5;
  static constexpr std::uint8_t GraphicsRegisters = 9;
  static constexpr std::uint8_t AllPlanes = 0x0F;

  bool in_retrace(Nanoseconds at) const { return at % FramePeriod < RetraceLength; }
  Nanoseconds next_retrace_edge(Nanoseconds after) const;

  Memory& memory_;
  Clock& clock_;
  std::function<void(Nanoseconds)> wait_until_;
  VideoMode mode_ = VideoMode::Text;
  std::array<std::array<std::uint8_t, PlaneBytes>, Planes> planes_{};
  std::uint64_t planes_generation_ = 0;
  std::array<std::uint8_t, SequencerRegisters> sequencer_{};
  std::array<std::uint8_t, GraphicsRegisters> graphics_{};
  std::uint8_t sequencer_index_ = 0;
  std::uint8_t graphics_index_ = 0;
  std::uint8_t last_status_ = 0xFF;  // no read yet
};

}  // namespace pc
