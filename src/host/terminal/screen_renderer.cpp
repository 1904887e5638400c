#include "host/terminal/screen_renderer.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "host/terminal/cp437.h"
#include "host/terminal/screen_cells.h"

namespace host {

namespace {

constexpr std::string_view ResetAndClear = "\x1b[0m\x1b[2J";
constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view ShowCursor = "\x1b[?25h";

// The PC numbers its colours blue = 1, green = 2, red = 4; ANSI numbers them red = 1,
// green = 2, blue = 4.
constexpr std::array<int, 8> AnsiColourOfPcColour{0, 4, 2, 6, 1, 5, 3, 7};
constexpr int AnsiForeground = 30;
constexpr int AnsiBrightForeground = 90;
constexpr int AnsiBackground = 40;
constexpr int SgrBlink = 5;
constexpr std::uint8_t ColourBits = 0x07;
constexpr std::uint8_t BrightBit = 0x08;
constexpr int BackgroundShift = 4;
constexpr std::uint8_t BlinkBit = 0x80;

std::string move_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

bool cursor_visible(const pc::ScreenSnapshot& screen) {
  return screen.cursor_row < pc::TextRows && screen.cursor_column < pc::TextColumns;
}

bool same_cursor(const pc::ScreenSnapshot& a, const pc::ScreenSnapshot& b) {
  return a.cursor_row == b.cursor_row && a.cursor_column == b.cursor_column;
}

bool same_cell(const pc::ScreenSnapshot& a, const pc::ScreenSnapshot& b, int cell) {
  return cell_character(a, cell) == cell_character(b, cell) &&
         cell_attribute(a, cell) == cell_attribute(b, cell);
}

// Display width of UTF-8 text whose characters are all one column wide.
int text_width(std::string_view text) {
  constexpr unsigned char ContinuationMask = 0xC0;
  constexpr unsigned char ContinuationMark = 0x80;
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & ContinuationMask) != ContinuationMark;
  }));
}

// Greedy word wrap; a word wider than the terminal gets a line of its own and is cut there.
std::vector<std::string> wrap_words(const std::vector<std::string>& words, int columns) {
  std::vector<std::string> lines;
  for (const std::string& word : words) {
    if (!lines.empty() && text_width(lines.back()) + 1 + text_width(word) <= columns) {
      lines.back() += ' ' + word;
    } else {
      lines.push_back(word);
    }
  }
  return lines;
}

std::string times(int a, int b) {
  return std::to_string(a) + " × " + std::to_string(b);
}

}  // namespace

std::string sgr_for_attribute(std::uint8_t attribute) {
  const int foreground = ((attribute & BrightBit) != 0 ? AnsiBrightForeground : AnsiForeground) +
                         AnsiColourOfPcColour[attribute & ColourBits];
  const int background =
      AnsiBackground + AnsiColourOfPcColour[(attribute >> BackgroundShift) & ColourBits];
  std::string sgr = "\x1b[0;" + std::to_string(foreground) + ';' + std::to_string(background);
  if ((attribute & BlinkBit) != 0) {
    sgr += ';' + std::to_string(SgrBlink);
  }
  return sgr + 'm';
}

std::string ScreenRenderer::draw(const pc::ScreenSnapshot& screen) {
  std::string out;
  const bool repaint = !drawn_;
  if (repaint) {
    out += ResetAndClear;
  }
  bool cells_changed = false;
  int attribute = -1;  // the terminal's current attribute is not known yet
  int at_row = -1;     // where the terminal's cursor stands after the last character written
  int at_column = -1;
  for (int row = 0; row < pc::TextRows; ++row) {
    for (int column = 0; column < pc::TextColumns; ++column) {
      const int cell = row * pc::TextColumns + column;
      if (!repaint && same_cell(*drawn_, screen, cell)) {
        continue;
      }
      if (!cells_changed) {
        out += HideCursor;  // so that it does not flicker across the cells being written
        cells_changed = true;
      }
      if (row != at_row || column != at_column) {
        out += move_to(row, column);
      }
      if (cell_attribute(screen, cell) != attribute) {
        attribute = cell_attribute(screen, cell);
        out += sgr_for_attribute(cell_attribute(screen, cell));
      }
      append_cp437_as_utf8(out, cell_character(screen, cell));
      at_row = row;
      at_column = column + 1;
    }
  }
  if (repaint || cells_changed || !same_cursor(*drawn_, screen)) {
    if (cursor_visible(screen)) {
      out += move_to(screen.cursor_row, screen.cursor_column);
      out += ShowCursor;
    } else if (!cells_changed) {
      out += HideCursor;
    }
  }
  drawn_ = screen;
  return out;
}

std::string draw_size_message(int columns, int rows) {
  const std::vector<std::string> need{
      "Quorvel", "needs", "a",     "terminal",
      "of",      "at",    "least", times(pc::TextColumns, pc::TextRows) + ";"};
  const std::vector<std::string> have{"this", "one", "is", times(columns, rows) + "."};
  std::vector<std::string> lines = wrap_words(need, columns);
  const std::vector<std::string> more = wrap_words(have, columns);
  if (lines.size() == 1 && more.size() == 1 &&
      text_width(lines.front()) + 1 + text_width(more.front()) <= columns) {
    lines.front() += ' ' + more.front();
  } else {
    lines.insert(lines.end(), more.begin(), more.end());
  }

  std::string out(ResetAndClear);
  out += HideCursor;
  const int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const int left = std::max(0, (columns - text_width(lines[index])) / 2);
    out += move_to(top + static_cast<int>(index), left);
    out += lines[index];
  }
  return out;
}

std::string draw_as_lines(const pc::ScreenSnapshot& screen) {
  const auto blank = [&](int cell) {
    const std::uint8_t character = cell_character(screen, cell);
    return character == ' ' || character == 0;
  };
  const auto row_end = [&](int row) {  // one past the last cell that shows something
    int end = pc::TextColumns;
    while (end > 0 && blank(row * pc::TextColumns + end - 1)) {
      --end;
    }
    return end;
  };
  int rows = pc::TextRows;
  while (rows > 0 && row_end(rows - 1) == 0) {
    --rows;
  }
  std::string out;
  for (int row = 0; row < rows; ++row) {
    std::optional<std::uint8_t> attribute;
    for (int column = 0; column < row_end(row); ++column) {
      const int cell = row * pc::TextColumns + column;
      if (attribute != cell_attribute(screen, cell)) {
        attribute = cell_attribute(screen, cell);
        out += sgr_for_attribute(*attribute);
      }
      append_cp437_as_utf8(out, cell_character(screen, cell));
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace host
