/*
 * Models the display as two register sets, four bit planes and a retrace computed from the clock
 * alone. A plane holds one bit of each pixel's colour, eight pixels to a byte with the leftmost in
 * the high bit. The drawing calls edit the planes and raise planes_generation_, so a reader can
 * see whether compose_pixels is worth running again. Only status reads let machine time pass,
 * through wait_until_.
 */
#include "pc/vga.h"

#include <algorithm>
#include <cassert>

namespace pc {

Vga::Vga(Memory& memory, Clock& clock, std::function<void(Nanoseconds)> wait_until)
    : memory_(memory), clock_(clock), wait_until_(std::move(wait_until)) {
  set_mode(VideoMode::Text);
}

void Vga::register_ports(PortBus& bus) {
  static constexpr std::array<PortEntry<Vga>, 5> Table{{
      {SequencerIndexPort, &Vga::read_sequencer_index, &Vga::write_sequencer_index},
      {SequencerDataPort, &Vga::read_sequencer_data, &Vga::write_sequencer_data},
      {GraphicsIndexPort, &Vga::read_graphics_index, &Vga::write_graphics_index},
      {GraphicsDataPort, &Vga::read_graphics_data, &Vga::write_graphics_data},
      {InputStatusPort, &Vga::read_input_status, nullptr},
  }};
  bus.register_ports<Vga>(0, *this, Table);
}

// Clears the planes for either mode. The text buffer in memory and the two index registers keep
// their contents.
void Vga::set_mode(VideoMode mode) {
  mode_ = mode;
  for (auto& plane : planes_) {
    plane.fill(0);
  }
  ++planes_generation_;
  sequencer_ = {};
  graphics_ = {};
  // With the zero left by the reset, write_pixel would change no plane at all.
  sequencer_[MapMaskIndex] = AllPlanes;
}

void Vga::write_pixel(int x, int y, std::uint8_t colour) {
  if (x < 0 || x >= GraphicsWidth || y < 0 || y >= GraphicsHeight) {
    return;  // off the screen, as the BIOS ignores it
  }
  // Pixel (10, 1) is number 650: byte 81, bit 0x20. x % 8 is enough for the bit because a row is a
  // whole number of bytes.
  const auto offset = static_cast<std::size_t>(y * GraphicsWidth + x) / 8;
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  const std::uint8_t map_mask = sequencer_[MapMaskIndex];
  for (int plane = 0; plane < Planes; ++plane) {
    if ((map_mask & (1 << plane)) == 0) {
      continue;
    }
    std::uint8_t& byte = planes_[static_cast<std::size_t>(plane)][offset];
    // Clears as well as sets: with all planes enabled, colour 5 sets the bit in planes 0 and 2 and
    // clears it in 1 and 3.
    byte = static_cast<std::uint8_t>((colour & (1 << plane)) != 0 ? byte | bit : byte & ~bit);
  }
  // Raised even if no byte differs afterwards, so a new number means that the picture may have
  // changed.
  ++planes_generation_;
}

std::uint8_t Vga::read_pixel(int x, int y) const {
  if (x < 0 || x >= GraphicsWidth || y < 0 || y >= GraphicsHeight) {
    return 0;
  }
  const auto offset = static_cast<std::size_t>(y * GraphicsWidth + x) / 8;
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  std::uint8_t colour = 0;
  for (int plane = 0; plane < Planes; ++plane) {
    if ((planes_[static_cast<std::size_t>(plane)][offset] & bit) != 0) {
      colour = static_cast<std::uint8_t>(colour | (1 << plane));
    }
  }
  return colour;
}

void Vga::draw_glyph(int column, int row, const std::array<std::uint8_t, GlyphHeight>& glyph,
                     std::uint8_t colour) {
  // Gone in builds with NDEBUG, so callers must keep to the 80 x 30 cells themselves.
  assert(column >= 0 && column < GraphicsTextColumns && row >= 0 && row < GraphicsTextRows);
  for (std::size_t line = 0; line < GlyphHeight; ++line) {
    // A cell is one byte wide and a pixel row is 80 bytes, so cell (2, 1) starts at 16 * 80 + 2 =
    // 1,282.
    const auto offset = (static_cast<std::size_t>(row) * GlyphHeight + line) * GraphicsTextColumns +
                        static_cast<std::size_t>(column);
    for (std::size_t plane = 0; plane < Planes; ++plane) {
      // Planes outside the colour get 0, which erases what the cell showed before.
      planes_[plane][offset] = (colour & (1U << plane)) != 0 ? glyph[line] : 0;
    }
  }
  ++planes_generation_;
}

std::array<std::uint8_t, GlyphHeight> Vga::cell_pattern(int column, int row) const {
  std::array<std::uint8_t, GlyphHeight> pattern{};
  for (std::size_t line = 0; line < GlyphHeight; ++line) {
    const auto offset = (static_cast<std::size_t>(row) * GlyphHeight + line) * GraphicsTextColumns +
                        static_cast<std::size_t>(column);
    for (const auto& plane : planes_) {
      // A bit set in any plane means a colour other than 0. A glyph drawn in colour 0 therefore
      // reads back as blank.
      pattern[line] = static_cast<std::uint8_t>(pattern[line] | plane[offset]);
    }
  }
  return pattern;
}

void Vga::scroll_graphics_text() {
  constexpr std::size_t TextRowBytes = GlyphHeight * GraphicsTextColumns;
  for (auto& plane : planes_) {
    // The ranges overlap, which std::copy allows because the destination starts before the source.
    std::copy(plane.begin() + TextRowBytes, plane.end(), plane.begin());
    std::fill(plane.end() - TextRowBytes, plane.end(), 0);
  }
  ++planes_generation_;
}

void Vga::compose_pixels(GraphicsPixelArray& pixels) const {
  for (std::size_t offset = 0; offset < PlaneBytes; ++offset) {
    for (int bit = 0; bit < 8; ++bit) {
      std::uint8_t colour = 0;
      for (std::size_t plane = 0; plane < Planes; ++plane) {
        colour = static_cast<std::uint8_t>(colour |
                                           (((planes_[plane][offset] >> (7 - bit)) & 1) << plane));
      }
      pixels[offset * 8 + static_cast<std::size_t>(bit)] = colour;
    }
  }
}

// Each frame opens with its retrace, so the edges lie at 64,000 ns and at the frame's end. The
// result is later than `after` even when that is itself an edge.
Nanoseconds Vga::next_retrace_edge(Nanoseconds after) const {
  const Nanoseconds frame_start = after - after % FramePeriod;
  if (after < frame_start + RetraceLength) {
    return frame_start + RetraceLength;
  }
  return frame_start + FramePeriod;
}

std::uint8_t Vga::read_input_status() {
  auto status = [this] {
    return static_cast<std::uint8_t>(in_retrace(clock_.now()) ? VerticalRetraceBit : 0);
  };
  if (clock_.mode() == ClockMode::Virtual) {
    // Time moves before the sample is taken, so a polling loop reaches the other state even though
    // virtual time does not run by itself.
    wait_until_(clock_.now() + StatusPollStep);
    return status();
  }
  std::uint8_t now = status();
  // The initial 0xFF equals neither possible status, so the first read answers without waiting.
  if (now == last_status_) {
    // A program polling for the other state: nothing changes before the next edge. The answer
    // is the state the edge brought, even when the host wakes after a retrace as short as this
    // one is already over: a polling loop on the PC would have seen it.
    const Nanoseconds edge = next_retrace_edge(clock_.now());
    wait_until_(edge);
    // in_retrace includes a retrace's first nanosecond but not its end, so testing the edge itself
    // gives the new state.
    now = static_cast<std::uint8_t>(in_retrace(edge) ? VerticalRetraceBit : 0);
  }
  last_status_ = now;
  return now;
}

}  // namespace pc
