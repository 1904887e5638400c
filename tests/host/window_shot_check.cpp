// Compares what the window shows with a picture this program renders itself from a screen dump
// (the screen model) and the system's 8 x 16 font, dot for dot:
//   window_shot_check window WINDOW_ID DUMP SCALE_X SCALE_Y [SECONDS]
//     the X window, WINDOW_ID, must show the dump's screen scaled by SCALE_X x SCALE_Y, centred,
//     black around it; it is looked at again until SECONDS (default 3) have passed.
//   window_shot_check png PNG DUMP
//     a PNG file (the window's screenshot) must be the dump's screen one pixel a dot.
// DUMP is a text dump (characters, attributes, cursor) or, for the graphics screen, a PNG.
// Blinking cells and the cursor may be caught in either phase. Exit status 0 when they agree,
// 1 when not (with the first dot that differs), 2 for bad arguments or unreadable files.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/console_font.h"
#include "host/terminal/cp437.h"

namespace {

// The text screen in cells; with glyphs of 8 x 16 dots it becomes 640 x 400.
constexpr int Columns = 80;
constexpr int Rows = 25;

// Channels run from 0 to 255. The defaulted comparison is what std::find uses when it looks for a
// seen colour among the permitted ones.
struct Colour {
  int red, green, blue;
  bool operator==(const Colour&) const = default;
};

// The colours a dot of the screen may show: one, or two where it blinks.
struct Expected {
  int width = 0;
  int height = 0;
  // Row by row, one list per dot. The steady colour comes first, and compare() names that one as
  // the expected colour in its message.
  std::vector<std::vector<Colour>> dots;
  const std::vector<Colour>& at(int x, int y) const {
    return dots[static_cast<std::size_t>(y * width + x)];
  }
};

// The sixteen colours of the VGA's start-up palette, written out here on their own.
const Colour Palette[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// Returns the pixels as packed red, green and blue bytes, or nothing when the file cannot be read.
// The width and height are set only on success.
std::optional<std::vector<std::uint8_t>> read_png(const std::string& path, int& width,
                                                  int& height) {
  png_image image;
  // libpng's simplified interface wants the structure zeroed and its version filled in before the
  // first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return std::nullopt;
  }
  // Asking for RGB makes libpng convert whatever the file holds. It must be set before the buffer
  // is sized, because PNG_IMAGE_SIZE depends on the format.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding, which the index arithmetic of the callers relies
  // on.
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    return std::nullopt;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

std::optional<Expected> expected_from_png(const std::string& path) {
  Expected expected;
  const auto rgb = read_png(path, expected.width, expected.height);
  if (!rgb) {
    return std::nullopt;
  }
  for (std::size_t dot = 0; dot < rgb->size() / 3; ++dot) {
    // A PNG is a single moment, so each dot gets exactly one permitted colour.
    expected.dots.push_back({{(*rgb)[dot * 3], (*rgb)[dot * 3 + 1], (*rgb)[dot * 3 + 2]}});
  }
  return expected;
}

// Turns a text dump into permitted colours by drawing each cell from the font. A wrong number of
// lines or a character outside code page 437 gives no result.
std::optional<Expected> expected_from_text_dump(const std::string& path, const pc::Font8x16& font) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // 52 lines: 25 of characters, one between the blocks, 25 of attributes and the cursor's. The
  // attributes of row 0 are therefore at index 26 and those of row 24 at index 50.
  if (lines.size() != 2 * Rows + 2) {
    return std::nullopt;
  }
  std::map<std::string, std::uint8_t> code_of;
  // Counting down lets the lowest code win where several have the same text, since a later
  // assignment overwrites an earlier one. The dump cannot tell such codes apart.
  for (int code = 255; code >= 0; --code) {
    std::string utf8;
    host::append_cp437_as_utf8(utf8, static_cast<std::uint8_t>(code));
    code_of[utf8] = static_cast<std::uint8_t>(code);
  }
  int cursor_row = 0;
  int cursor_column = 0;
  // A last line of "cursor 7 9" is cut to "7 9" and read as row 7, column 9.
  std::istringstream(lines.back().substr(std::strlen("cursor "))) >> cursor_row >> cursor_column;

  Expected expected;
  expected.width = Columns * 8;
  expected.height = Rows * 16;
  expected.dots.resize(static_cast<std::size_t>(expected.width * expected.height));
  for (int row = 0; row < Rows; ++row) {
    const std::string& text = lines[static_cast<std::size_t>(row)];
    const std::string& attributes = lines[static_cast<std::size_t>(Rows + 1 + row)];
    std::size_t at = 0;
    for (int column = 0; column < Columns; ++column) {
      std::size_t length = 1;
      // Bytes of the form 10xxxxxx continue a UTF-8 character. A full block is E2 96 88, so its
      // length grows to 3 and the next column starts after it.
      while (at + length < text.size() &&
             (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
        ++length;
      }
      const auto found = code_of.find(text.substr(at, length));
      if (found == code_of.end()) {
        return std::nullopt;
      }
      at += length;
      // Two hexadecimal digits per cell with nothing between them: column 3 is read from positions
      // 6 and 7.
      const int attribute =
          std::stoi(attributes.substr(static_cast<std::size_t>(column) * 2, 2), nullptr, 16);
      const int foreground = attribute & 0x0F;
      // Three bits only, as the top bit means blinking: 0x9C gives background 1, not 9.
      const int background = (attribute >> 4) & 0x07;
      const bool blinks = (attribute & 0x80) != 0;
      const bool cursor = row == cursor_row && column == cursor_column;
      for (int line = 0; line < 16; ++line) {
        for (int dot = 0; dot < 8; ++dot) {
          const bool lit =
              (font.glyphs[found->second][static_cast<std::size_t>(line)] & (0x80 >> dot)) != 0;
          std::vector<Colour>& may = expected.dots[static_cast<std::size_t>(
              (row * 16 + line) * expected.width + column * 8 + dot)];
          may.push_back(Palette[lit ? foreground : background]);
          // Dots that are not lit have the background colour in both phases and need no second
          // entry.
          if (blinks && lit) {
            may.push_back(Palette[background]);
          }
          // The cursor: scan lines 13 and 14 in the cell's foreground, when it is on.
          if (cursor && (line == 13 || line == 14)) {
            // Added beside the earlier colours rather than in their place, because the cursor may
            // be off when the picture is taken.
            may.push_back(Palette[foreground]);
          }
        }
      }
    }
  }
  return expected;
}

// Empty when the picture shows `expected` scaled and placed so; otherwise where not.
template <class ColourAt>
std::string compare(int width, int height, ColourAt colour_at, const Expected& expected,
                    int scale_x, int scale_y) {
  const int shown_width = expected.width * scale_x;
  const int shown_height = expected.height * scale_y;
  // A 640 x 400 screen at 2 x 2 in a 1280 x 960 window is 1280 x 800, so it starts at left 0, top
  // 80.
  const int left = (width - shown_width) / 2;
  const int top = (height - shown_height) / 2;
  if (left < 0 || top < 0) {
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
           ", smaller than the screen scaled";
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour seen = colour_at(x, y);
      const bool inside = x >= left && x < left + shown_width && y >= top && y < top + shown_height;
      // Kept as a named object so that both branches below are lvalues of one type; the reference
      // then binds without copying a list for each pixel.
      static const std::vector<Colour> Black{{0, 0, 0}};
      // Integer division takes a block of scale_x by scale_y pixels back to its dot: with a scale
      // of 2, pixels 4 and 5 from the left edge both belong to dot 2.
      const std::vector<Colour>& may =
          inside ? expected.at((x - left) / scale_x, (y - top) / scale_y) : Black;
      // Dots are judged one by one, so the cursor and the blinking cells need not be in the same
      // phase.
      if (std::find(may.begin(), may.end(), seen) == may.end()) {
        std::ostringstream where;
        where << "pixel (" << x << ", " << y << ")";
        if (inside) {
          where << ", dot (" << (x - left) / scale_x << ", " << (y - top) / scale_y << ")";
        }
        where << " is " << seen.red << ',' << seen.green << ',' << seen.blue << ", expected "
              << may.front().red << ',' << may.front().green << ',' << may.front().blue;
        return where.str();
      }
    }
  }
  return {};
}

// Asks for the window's size on every call, so a window resized between two attempts is measured
// afresh.
std::string compare_window(Display* display, Window window, const Expected& expected, int scale_x,
                           int scale_y) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    return "the window is gone";
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    return "the window cannot be read";
  }
  // Moves the mask down to bit 0 and the pixel by as much: with mask 0xFF0000, pixel 0xAA5500
  // gives 0xAA, or 170. The test for zero keeps an empty mask from looping forever. Values are not
  // widened, so matching the palette needs eight bits per channel.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<int>((pixel >> shift) & mask);
  };
  const std::string result = compare(
      attributes.width, attributes.height,
      [&](int x, int y) {
        const unsigned long pixel = XGetPixel(image, x, y);
        return Colour{channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                      channel(pixel, image->blue_mask)};
      },
      expected, scale_x, scale_y);
  // The image belongs to this function. It can go now because the result is a string of its own.
  XDestroyImage(image);
  return result;
}

// The ending of the name decides how the dump is read; the system font is loaded only for a text
// dump.
std::optional<Expected> load_expected(const std::string& dump) {
  if (dump.size() > 4 && dump.substr(dump.size() - 4) == ".png") {
    return expected_from_png(dump);
  }
  const common::Result<pc::Font8x16> font = host::load_system_font();
  if (!font) {
    std::cerr << font.error() << "\n";
    return std::nullopt;
  }
  return expected_from_text_dump(dump, *font);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() >= 5 && arguments[0] == "window") {
    const std::optional<Expected> expected = load_expected(arguments[2]);
    if (!expected) {
      std::cerr << "cannot read the dump " << arguments[2] << "\n";
      return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      std::cerr << "no display\n";
      return 2;
    }
    // Read as a decimal number, since std::stoul uses base 10 unless told otherwise.
    const Window window = std::stoul(arguments[1]);
    const double seconds = arguments.size() > 5 ? std::stod(arguments[5]) : 3.0;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    std::string problem;
    // The window may not have drawn its picture yet, so a mismatch is tried again. The condition
    // stands at the end, so even with SECONDS at 0 there is one look, and the problem reported is
    // that of the last one.
    do {
      problem = compare_window(display, window, *expected, std::stoi(arguments[3]),
                               std::stoi(arguments[4]));
      if (problem.empty()) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    XCloseDisplay(display);
    if (!problem.empty()) {
      std::cout << "the window does not show " << arguments[2] << ": " << problem << "\n";
      return 1;
    }
    return 0;
  }
  if (arguments.size() == 3 && arguments[0] == "png") {
    const std::optional<Expected> expected = load_expected(arguments[2]);
    int width = 0;
    int height = 0;
    const auto rgb = read_png(arguments[1], width, height);
    // Both must be present before either is dereferenced below.
    if (!expected || !rgb) {
      std::cerr << "cannot read " << arguments[1] << " or " << arguments[2] << "\n";
      return 2;
    }
    const std::string problem = compare(
        width, height,
        [&](int x, int y) {
          // Three bytes a pixel: (1, 1) in a picture 640 wide starts at byte 641 * 3 = 1923.
          const std::size_t at = static_cast<std::size_t>(y * width + x) * 3;
          return Colour{(*rgb)[at], (*rgb)[at + 1], (*rgb)[at + 2]};
        },
        *expected, 1, 1);
    if (!problem.empty()) {
      std::cout << arguments[1] << " does not show " << arguments[2] << ": " << problem << "\n";
      return 1;
    }
    return 0;
  }
  std::cerr << "usage: window_shot_check window WINDOW_ID DUMP SCALE_X SCALE_Y [SECONDS]\n"
               "       window_shot_check png PNG DUMP\n";
  return 2;
}
