#include "plots/text.h"

#include <vector>

namespace plots {

namespace {

// The length of the well-formed UTF-8 character at `at`, or 0.
std::size_t character_length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned low = 0x80;  // the second byte's range, narrowed against overlong and surrogate forms
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
    return 0;
  }
  for (std::size_t index = at + 2; index < at + length; ++index) {
    if (byte(index) < 0x80 || byte(index) > 0xBF) {
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string displayable(const std::string& text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = character_length(text, at);
    if (length == 0) {
      shown += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
      ++at;
    } else {
      shown.append(text, at, length);
      at += length;
    }
  }
  return shown;
}

void use_text_style(cairo_t* context, TextStyle style) {
  cairo_select_font_face(context, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, style.size);
}

double text_width(cairo_t* context, const std::string& text, TextStyle style) {
  use_text_style(context, style);
  cairo_text_extents_t extents{};
  cairo_text_extents(context, displayable(text).c_str(), &extents);
  return extents.x_advance;
}

void draw_text(cairo_t* context, double x, double y, const std::string& text, TextStyle style,
               Align align) {
  const double width = text_width(context, text, style);
  cairo_font_extents_t font{};
  cairo_font_extents(context, &font);
  const double left = align == Align::Start    ? x
                      : align == Align::Centre ? x - width / 2
                                               : x - width;
  // The baseline that puts the middle of capitals and digits at y.
  cairo_move_to(context, left, y + (font.ascent - font.descent) / 2);
  cairo_show_text(context, displayable(text).c_str());
  cairo_new_path(context);
}

std::string fitted_text(cairo_t* context, const std::string& whole, TextStyle style, double width,
                        Align keep) {
  const std::string text = displayable(whole);
  if (text_width(context, text, style) <= width) {
    return text;
  }
  const std::string ellipsis = "...";
  // Cut between whole UTF-8 characters only; the longest part that fits, found by halving, so
  // that a path of thousands of characters costs a few measurements.
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      starts.push_back(at);
    }
  }
  const auto with_characters = [&](std::size_t count) {
    if (keep == Align::End) {
      const std::size_t from = count == 0 ? text.size() : starts[starts.size() - count];
      return ellipsis + text.substr(from);
    }
    return text.substr(0, count == starts.size() ? text.size() : starts[count]) + ellipsis;
  };
  std::size_t fits = 0;  // characters kept that are known to fit (none always does)
  std::size_t too_many = starts.size();
  while (too_many - fits > 1) {
    const std::size_t middle = fits + (too_many - fits) / 2;
    if (text_width(context, with_characters(middle), style) <= width) {
      fits = middle;
    } else {
      too_many = middle;
    }
  }
  return with_characters(fits);
}

}  // namespace plots
