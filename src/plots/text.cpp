#include "plots/text.h"

namespace plots {

void use_text_style(cairo_t* context, TextStyle style) {
  cairo_select_font_face(context, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, style.size);
}

double text_width(cairo_t* context, const std::string& text, TextStyle style) {
  use_text_style(context, style);
  cairo_text_extents_t extents{};
  cairo_text_extents(context, text.c_str(), &extents);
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
  cairo_show_text(context, text.c_str());
  cairo_new_path(context);
}

std::string fitted_text(cairo_t* context, const std::string& text, TextStyle style, double width,
                        Align keep) {
  if (text_width(context, text, style) <= width) {
    return text;
  }
  const std::string ellipsis = "...";
  // Whole UTF-8 characters only: never cut between the bytes of one.
  const auto is_continuation = [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  };
  std::string kept = text;
  while (!kept.empty()) {
    if (keep == Align::End) {
      std::size_t cut = 1;
      while (cut < kept.size() && is_continuation(kept[cut])) {
        ++cut;
      }
      kept.erase(0, cut);
      if (text_width(context, ellipsis + kept, style) <= width) {
        return ellipsis + kept;
      }
    } else {
      std::size_t cut = kept.size() - 1;
      while (cut > 0 && is_continuation(kept[cut])) {
        --cut;
      }
      kept.erase(cut);
      if (text_width(context, kept + ellipsis, style) <= width) {
        return kept + ellipsis;
      }
    }
  }
  return ellipsis;
}

}  // namespace plots
