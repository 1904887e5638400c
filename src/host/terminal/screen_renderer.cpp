/*
 * Turns PC screens into the escape sequences and UTF-8 that make a terminal show them; the strings
 * are returned, and the caller writes them. `draw` takes the graphics or the text path, and either
 * path compares the new screen with the one it kept, emits the cells that differ and keeps the new
 * one. Graphics first pass from pixels to text cells, then to row spans, then to terminal cells.
 * The comparison holds only if every returned string reaches the terminal in order, and
 * `invalidate` must follow anything else written there. The size message and the closing lines are
 * built without kept state.
 */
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
constexpr int AnsiBrightBackground = 100;
constexpr std::string_view UpperHalfBlock = "\u2580";
constexpr int SgrBlink = 5;
constexpr std::uint8_t ColourBits = 0x07;
constexpr std::uint8_t BrightBit = 0x08;
constexpr int BackgroundShift = 4;
constexpr std::uint8_t BlinkBit = 0x80;

// Rows and columns count from 0 here and from 1 on the terminal, so move_to(0, 0) gives "1;1H".
std::string move_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

// The position itself carries the visibility: a cursor beyond the last row or column counts as
// hidden.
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
  // Continuation bytes have the form 10xxxxxx, so counting all other bytes counts characters: the
  // two bytes of "×" add one column.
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

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    // After the last word `find` returns npos, which `min` turns into the end of the text; `at`
    // then passes it and the loop ends.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The spaces are inside one word as far as `wrap_words` is concerned, so a size is not split
// between two lines.
std::string times(int a, int b) {
  return std::to_string(a) + " × " + std::to_string(b);
}

}  // namespace

// The leading 0 clears what the previous attribute set, blink above all. Attribute 0x1F gives 97
// (90 + 7, bright white) on 44 (40 + 4, blue). Bit 7 is blink here, so the background has only
// eight colours.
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

// Background 9 gives 104 (100 + 4), a bright blue that `sgr_for_attribute` cannot express.
std::string sgr_for_colours(std::uint8_t foreground, std::uint8_t background) {
  const auto code = [](std::uint8_t colour, int normal, int bright) {
    return ((colour & BrightBit) != 0 ? bright : normal) +
           AnsiColourOfPcColour[colour & ColourBits];
  };
  return "\x1b[0;" + std::to_string(code(foreground, AnsiForeground, AnsiBrightForeground)) + ';' +
         std::to_string(code(background, AnsiBackground, AnsiBrightBackground)) + 'm';
}

std::vector<TerminalRowSpan> lay_out_graphics_rows(
    const std::array<bool, pc::GraphicsTextRows>& text_rows, int terminal_rows) {
  std::array<bool, pc::GraphicsTextRows> as_text = text_rows;
  int text_count = static_cast<int>(std::count(as_text.begin(), as_text.end(), true));
  // Falling back to picture for all rows also keeps `available` below from going negative.
  if (text_count > terminal_rows) {
    as_text.fill(false);
    text_count = 0;
  }
  // The runs of picture rows between the text rows, and the terminal rows each gets: its share
  // of what the text leaves, rounded by largest remainder, never more than a row per two pixels.
  struct Run {
    int first_row;
    int rows;
    int share = 0;
    long remainder = 0;
  };
  std::vector<Run> runs;
  for (int row = 0; row < pc::GraphicsTextRows; ++row) {
    if (as_text[static_cast<std::size_t>(row)]) {
      continue;
    }
    if (!runs.empty() && runs.back().first_row + runs.back().rows == row) {
      ++runs.back().rows;
    } else {
      runs.push_back({row, 1});
    }
  }
  const int picture_rows = pc::GraphicsTextRows - text_count;
  const long available = terminal_rows - text_count;
  int given = 0;
  // With text in rows 0 and 10 and 25 terminal rows, runs of 9 and 19 rows share 23. 23 * 9 / 28
  // gives 7, remainder 11, and 23 * 19 / 28 gives 15, remainder 17; the one row left goes to the
  // second run, making 7 and 16. If all rows are text there are no runs, so the division by zero
  // is not reached.
  for (Run& run : runs) {
    run.share = static_cast<int>(available * run.rows / picture_rows);
    run.remainder = available * run.rows % picture_rows;
    given += run.share;
  }
  // The pointers stay valid because `runs` no longer grows. Sorting them rather than the runs
  // keeps the runs in screen order for the walk below.
  std::vector<Run*> by_remainder;
  for (Run& run : runs) {
    by_remainder.push_back(&run);
  }
  std::stable_sort(by_remainder.begin(), by_remainder.end(),
                   [](const Run* a, const Run* b) { return a->remainder > b->remainder; });
  // One pass is enough: each remainder is less than `picture_rows`, so fewer rows are left over
  // than there are runs. On equal remainders the stable sort favours the upper run.
  for (Run* run : by_remainder) {
    if (given >= available) {
      break;
    }
    ++run->share;
    ++given;
  }

  std::vector<TerminalRowSpan> spans;
  std::size_t next_run = 0;
  for (int row = 0; row < pc::GraphicsTextRows;) {
    if (as_text[static_cast<std::size_t>(row)]) {
      spans.push_back({row, row * pc::GlyphHeight, (row + 1) * pc::GlyphHeight});
      ++row;
      continue;
    }
    // A row that is not text is reached here only as the first row of the next run, since the
    // whole run is skipped below.
    const Run& run = runs[next_run++];
    const int top = run.first_row * pc::GlyphHeight;
    const int height = run.rows * pc::GlyphHeight;
    // The cap leaves each span at least two pixel rows, one for each half block. On a tall
    // terminal the result may therefore have fewer spans than `terminal_rows`; a run whose share
    // is 0 gets none.
    const int share = std::min(run.share, height / 2);
    for (int index = 0; index < share; ++index) {
      // Both edges come from the same formula, so neighbouring spans meet without gap or overlap:
      // 144 pixel rows in 7 spans are cut at 20, 41, 61 and so on.
      spans.push_back({-1, top + height * index / share, top + height * (index + 1) / share});
    }
    row += run.rows;
  }
  return spans;
}

std::vector<ScreenRenderer::TerminalCell> ScreenRenderer::graphics_cells(
    const pc::GraphicsPixelArray& pixels, int terminal_rows) const {
  const GraphicsText text = text_reader_.read(pixels);
  std::array<bool, pc::GraphicsTextRows> text_rows{};
  for (int row = 0; row < pc::GraphicsTextRows; ++row) {
    bool glyphs = false;
    bool picture = false;
    for (int column = 0; column < pc::GraphicsTextColumns; ++column) {
      const GraphicsTextCell& cell =
          text[static_cast<std::size_t>(row * pc::GraphicsTextColumns + column)];
      glyphs = glyphs || cell.kind == GraphicsTextCell::Kind::Glyph;
      picture = picture || cell.kind == GraphicsTextCell::Kind::Picture;
    }
    // A row with any picture in it is drawn as picture, so that a piece of a trace that happens
    // to look like a character is never taken for text.
    text_rows[static_cast<std::size_t>(row)] = glyphs && !picture;
  }

  std::vector<TerminalCell> cells;
  for (const TerminalRowSpan& span : lay_out_graphics_rows(text_rows, terminal_rows)) {
    for (int column = 0; column < pc::GraphicsTextColumns; ++column) {
      if (span.text_row >= 0) {
        const GraphicsTextCell& cell =
            text[static_cast<std::size_t>(span.text_row * pc::GraphicsTextColumns + column)];
        std::string utf8;
        append_cp437_as_utf8(utf8, cell.character);
        cells.push_back({utf8, cell.colour, 0});
        continue;
      }
      const int left = column * pc::GlyphWidth;
      // The character's foreground paints the upper half and its background the lower. With an odd
      // height the lower half takes the extra pixel row: 20 to 41 splits into 10 and 11.
      const int middle = (span.top + span.bottom) / 2;
      cells.push_back(
          {std::string(UpperHalfBlock),
           dominant_colour(pixels, left, span.top, pc::GlyphWidth, middle - span.top),
           dominant_colour(pixels, left, middle, pc::GlyphWidth, span.bottom - middle)});
    }
  }
  return cells;
}

std::string ScreenRenderer::draw(const pc::ScreenSnapshot& screen, int terminal_rows) {
  if (screen.mode == pc::VideoMode::Graphics && screen.pixels) {
    // The graphics overwrite the text, so the kept text screen no longer matches the terminal;
    // forgetting it makes the next text frame a full repaint. The `invalidate` below does the same
    // in the other direction.
    drawn_.reset();
    return draw_graphics(screen, terminal_rows);
  }
  if (!drawn_graphics_.empty()) {
    invalidate();
  }
  return draw_text(screen);
}

std::string ScreenRenderer::draw_graphics(const pc::ScreenSnapshot& screen, int terminal_rows) {
  std::vector<TerminalCell> cells = graphics_cells(*screen.pixels, terminal_rows);
  std::string out;
  // The sizes differ after `invalidate`, which empties the kept cells, and when the number of
  // terminal rows used has changed.
  const bool repaint = drawn_graphics_.size() != cells.size();
  if (repaint) {
    out += ResetAndClear;
    out += HideCursor;
  }
  // Empty at the start of each frame, so the first cell written always sends its colours.
  std::optional<std::pair<std::uint8_t, std::uint8_t>> colours;
  int at_cell = -1;  // where the terminal's cursor stands after the last character written
  for (std::size_t index = 0; index < cells.size(); ++index) {
    const TerminalCell& cell = cells[index];
    if (!repaint && drawn_graphics_[index] == cell) {
      continue;
    }
    const int row = static_cast<int>(index) / pc::GraphicsTextColumns;
    const int column = static_cast<int>(index) % pc::GraphicsTextColumns;
    if (static_cast<int>(index) != at_cell) {
      out += move_to(row, column);
    }
    if (colours != std::make_pair(cell.foreground, cell.background)) {
      colours = std::make_pair(cell.foreground, cell.background);
      out += sgr_for_colours(cell.foreground, cell.background);
    }
    out += cell.text;
    // The last column leaves the cursor where the terminal likes, so it is placed again.
    at_cell = column + 1 < pc::GraphicsTextColumns ? static_cast<int>(index) + 1 : -1;
  }
  drawn_graphics_ = std::move(cells);
  return out;
}

std::string ScreenRenderer::draw_text(const pc::ScreenSnapshot& screen) {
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
      // After the last column `at_column` is 80, which matches no cell, so the next row always
      // gets a move of its own.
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
  // Writing cells leaves the cursor hidden and out of place, so it must be put back even if the
  // PC's cursor has not moved. If it is to stay hidden, HideCursor is needed only when no cell was
  // written, as the first cell written has already sent it.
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
  std::vector<std::string> need = words_of("Quorvel needs a terminal of at least");
  need.push_back(times(pc::TextColumns, pc::TextRows) + ";");
  const std::vector<std::string> have{"this", "one", "is", times(columns, rows) + "."};
  std::vector<std::string> problem = wrap_words(need, columns);
  const std::vector<std::string> more = wrap_words(have, columns);
  // The two halves share a line only if it fits whole: for 70 × 20 the joined sentence takes 45 +
  // 1 + 20 = 66 columns. On 60 columns it breaks after the semicolon instead.
  if (problem.size() == 1 && more.size() == 1 &&
      text_width(problem.front()) + 1 + text_width(more.front()) <= columns) {
    problem.front() += ' ' + more.front();
  } else {
    problem.insert(problem.end(), more.begin(), more.end());
  }
  // The ways out: room, the window, or the one key that still acts while the screen is hidden.
  const std::vector<std::vector<std::string>> paragraphs{
      problem,
      wrap_words(words_of("Make it larger, or start Quorvel in a window with --frontend=window."),
                 columns),
      wrap_words(words_of("Until then, keys do nothing but Ctrl+F12, which ends Quorvel."),
                 columns),
  };
  // As many whole paragraphs as there are rows for, blank lines between them where all fit.
  const auto room = static_cast<std::size_t>(std::max(0, rows));
  // Starts with the blank lines between paragraphs. At 70 columns each paragraph takes one line,
  // so 5 rows hold them spaced and 4 rows hold them only without the gaps.
  std::size_t all_lines = paragraphs.size() - 1;
  for (const std::vector<std::string>& paragraph : paragraphs) {
    all_lines += paragraph.size();
  }
  const bool spaced = all_lines <= room;
  std::vector<std::string> lines;
  for (const std::vector<std::string>& paragraph : paragraphs) {
    const std::size_t gap = spaced && !lines.empty() ? 1 : 0;
    // The first paragraph goes in even when it is too long, and the `resize` below cuts it. The
    // first later one that does not fit ends the list, so a shorter one after it is not shown out
    // of order.
    if (!lines.empty() && lines.size() + gap + paragraph.size() > room) {
      break;
    }
    lines.resize(lines.size() + gap);
    lines.insert(lines.end(), paragraph.begin(), paragraph.end());
  }
  lines.resize(std::min(lines.size(), room));  // never written over the last row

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
    // The attribute is not looked at, so blanks on a coloured background are trimmed at the ends
    // as well.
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
    // Starts empty for each row because the row before ended with a reset.
    std::optional<std::uint8_t> attribute;
    for (int column = 0; column < row_end(row); ++column) {
      const int cell = row * pc::TextColumns + column;
      if (attribute != cell_attribute(screen, cell)) {
        attribute = cell_attribute(screen, cell);
        out += sgr_for_attribute(*attribute);
      }
      append_cp437_as_utf8(out, cell_character(screen, cell));
    }
    // The reset comes before the line end so that a background colour does not run on. A blank row
    // between others still gets its line.
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace host
