/*
 * Writes pictures through libpng's simplified interface; the graphics screen's colour numbers are
 * first turned into RGB and then take the same path as any other picture.
 */
#include "host/png_file.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace host {

std::string write_png(const std::filesystem::path& path, int width, int height,
                      std::span<const pc::Rgb> pixels) {
  static_assert(sizeof(pc::Rgb) == 3, "an Rgb is the three bytes of a PNG pixel");
  // The signs are checked before the casts, and the product is formed in std::size_t so that it
  // cannot overflow an int.
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return "cannot write " + path.string() + ": the picture has no pixels or the wrong number";
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The zero stride means rows packed without gaps. Success is judged by the return value, since
  // libpng can leave a warning in `message` too.
  const int written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
  const std::string message = image.message;
  png_image_free(&image);
  if (written == 0) {
    return "cannot write " + path.string() + (message.empty() ? "" : ": " + message);
  }
  return {};
}

std::string write_graphics_png(const std::filesystem::path& path,
                               const pc::GraphicsPixelArray& pixels) {
  std::vector<pc::Rgb> colours;
  colours.reserve(pixels.size());
  for (const std::uint8_t colour : pixels) {
    // The mask keeps the index within sixteen entries: 0x1F gives entry 15.
    colours.push_back(pc::DefaultPalette[colour & 0x0F]);
  }
  return write_png(path, pc::GraphicsWidth, pc::GraphicsHeight, colours);
}

}  // namespace host
