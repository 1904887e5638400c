#pragma once

#include <cairo.h>

#include <string>

namespace plots {

enum class Align { Start, Centre, End };

struct TextStyle {
  double size = 12;
  bool bold = false;
};

// `text` with every byte that is not part of a well-formed UTF-8 character (a file name in an
// older encoding) shown as U+FFFD, since cairo refuses to draw anything else.
std::string displayable(const std::string& text);

// Sets the pictures' one typeface (DejaVu Sans, which fontconfig always has on Debian, else
// what fontconfig chooses) at `style`.
void use_text_style(cairo_t* context, TextStyle style);

double text_width(cairo_t* context, const std::string& text, TextStyle style);

// Both take any bytes (through displayable). Draws `text` with its horizontal anchor at x (start,
// centre or end of the text) and its vertical centre at y, in the current colour.
void draw_text(cairo_t* context, double x, double y, const std::string& text, TextStyle style,
               Align align = Align::Start);

// `text` cut with "..." to fit `width`, from its end (Align::End: from its start, keeping the
// end, where a file name has its distinguishing part).
std::string fitted_text(cairo_t* context, const std::string& text, TextStyle style, double width,
                        Align keep = Align::Start);

}  // namespace plots
