/*
 * Encodes pixels as a PNG in memory with libpng's simplified interface, then writes the bytes
 * through write_output_file. The graphics screen is first mapped from colour numbers to RGB and
 * then takes the same route, so both share the size check and error texts.
 */
#include "host/png_file.h"

#include <png.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "host/output_file.h"

namespace host {

common::Result<void> write_png(const std::filesystem::path& path, int width, int height,
                               std::span<const pc::Rgb> pixels) {
  static_assert(sizeof(pc::Rgb) == 3, "an Rgb is the three bytes of a PNG pixel");
  // libpng reads width x height pixels from the buffer unchecked, so a 4 x 2 picture must bring
  // exactly 8. The factors are widened before multiplying, so the product cannot overflow an int.
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return common::Failure{"cannot write " + path.string() +
                           ": the picture has no pixels or the wrong number"};
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Encoded in memory, then written as any output file is: a FIFO or a full disk is told with
  // its reason.
  png_alloc_size_t size = 0;
  std::vector<char> encoded;
  // A first pass only measures; the second fills the buffer and sets `size` to the bytes written.
  bool done = png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr) != 0;
  if (done) {
    encoded.resize(size);
    done =
        png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), 0, nullptr) != 0;
  }
  const std::string message = image.message;
  png_image_free(&image);
  if (!done) {
    return common::Failure{"cannot write " + path.string() + ": " +
                           (message.empty() ? "cannot encode" : message)};
  }
  return write_output_file(path.string(), std::string_view(encoded.data(), size));
}

common::Result<void> write_graphics_png(const std::filesystem::path& path,
                                        const pc::GraphicsPixelArray& pixels) {
  std::vector<pc::Rgb> colours;
  colours.reserve(pixels.size());
  for (const std::uint8_t colour : pixels) {
    // The mask keeps the index within 0 to 15: 0x1F becomes 15.
    colours.push_back(pc::DefaultPalette[colour & 0x0F]);
  }
  return write_png(path, pc::GraphicsWidth, pc::GraphicsHeight, colours);
}

}  // namespace host
