#include "plots/pattern_plot.h"

namespace plots {

std::string draw_pattern(const std::string& path, const PatternPicture& /*picture*/) {
  return "pictures are not drawn yet: " + path;
}

}  // namespace plots
