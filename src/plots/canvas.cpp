/*
 * Turns a drawing callback into a PNG or SVG file. The format is settled before a file is opened,
 * then the callback paints on a surface of that format, whose bytes reach the PlacedFile through
 * write_bytes. Only a drawing that ended without an error is placed at the target path.
 */
#include "plots/canvas.h"

#include <cairo-svg.h>

#include <cerrno>
#include <memory>

#include "common/placed_file.h"
#include "plots/picture_file.h"

namespace plots {

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Cairo's stream callback: the bytes go to the file beside the target.
cairo_status_t write_bytes(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<common::PlacedFile*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                        : CAIRO_STATUS_WRITE_ERROR;
}

// Draws on `surface`: done, or cairo's own failure (out of memory).
common::Result<void> draw_on(cairo_surface_t* surface, const std::function<void(cairo_t*)>& draw) {
  // A surface that could not be created passes its error on to the context, and a context in error
  // ignores further drawing, so one look at the status at the end covers the whole run.
  const Context context(cairo_create(surface));
  cairo_set_source_rgb(context.get(), 1, 1, 1);
  cairo_paint(context.get());
  draw(context.get());
  const cairo_status_t status = cairo_status(context.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    return common::Failure{cairo_status_to_string(status)};
  }
  return {};
}

}  // namespace

common::Result<void> write_picture(const std::string& path, int width, int height,
                                   const std::function<void(cairo_t*)>& draw) {
  const auto format = picture_format_for(path);
  if (!format) {
    return format.failure();
  }
  common::PlacedFile file(path, common::Placement::Replace);
  if (file.failed()) {
    return cannot_write(path, file.place());
  }
  common::Result<void> drawn;
  if (*format == PictureFormat::Png) {
    const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    drawn = draw_on(surface.get(), draw);
    // An encoding failure is reported here only if the file itself has not failed; a failed write
    // is left to place() below, whose error code gives the reason.
    if (drawn &&
        cairo_surface_write_to_png_stream(surface.get(), write_bytes, &file) !=
            CAIRO_STATUS_SUCCESS &&
        !file.failed()) {
      drawn = common::Failure{"the picture could not be encoded"};
    }
  } else {
    const Surface surface(cairo_svg_surface_create_for_stream(write_bytes, &file, width, height));
    drawn = draw_on(surface.get(), draw);
    // Finished here rather than by the deleter, so that an error in this last output can still be
    // read from the surface, and the bytes are in the file before it is placed.
    cairo_surface_finish(surface.get());  // writes the rest of the document
    const cairo_status_t status = cairo_surface_status(surface.get());
    if (drawn && status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR) {
      drawn = common::Failure{cairo_status_to_string(status)};
    }
  }
  if (!drawn) {
    return common::Failure{"cannot draw the picture " + path + ": " + drawn.error()};
  }
  // A failed write is told with its reason (a full disk) when the file is placed.
  if (const int error = file.place(); error != 0) {
    return cannot_write(path, error);
  }
  return {};
}

}  // namespace plots
