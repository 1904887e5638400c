/*
 * Writes pictures with host's PNG functions and reads them back through libpng's simplified API,
 * so that writer and reader are separate code. One test compares a whole graphics screen with the
 * default palette pixel by pixel; the other checks that failures come back as an error. Each works
 * in a temporary folder tied to a local object.
 */
#include "host/png_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "test_font.h"

namespace host {
namespace {

struct TempDirectory {
  TempDirectory()
      : path(std::filesystem::temp_directory_path() /
             ("quorvel-png-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(path);
  }
  // Runs also when an ASSERT returns early from the test.
  ~TempDirectory() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Returns an empty vector on failure and leaves width and height alone, so a caller that starts
// them at 0 fails its size check before indexing the pixels.
std::vector<std::uint8_t> read_rgb(const std::filesystem::path& path, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return {};
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    return {};
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

TEST(PngFile, TheGraphicsScreenReadsBackPixelForPixelInThePalette) {
  const TempDirectory directory;
  auto pixels = testing::black_pixels();
  // index / 640 shifts the pattern by one on each row. Without it the rows would be equal, as 640
  // * 7 is a multiple of 16: pixel 640 gives 4481 % 16 = 1, pixel 0 gives 0.
  for (int index = 0; index < pc::GraphicsPixels; ++index) {
    (*pixels)[static_cast<std::size_t>(index)] =
        static_cast<std::uint8_t>((index * 7 + index / 640) % 16);
  }
  const std::filesystem::path path = directory.path / "screen.png";
  const auto written = write_graphics_png(path, *pixels);
  ASSERT_TRUE(written.ok()) << written.error();
  int width = 0;
  int height = 0;
  const std::vector<std::uint8_t> rgb = read_rgb(path, width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  for (std::size_t index = 0; index < pixels->size(); ++index) {
    const pc::Rgb expected = pc::DefaultPalette[(*pixels)[index]];
    ASSERT_EQ(rgb[index * 3], expected.red) << index;
    ASSERT_EQ(rgb[index * 3 + 1], expected.green) << index;
    ASSERT_EQ(rgb[index * 3 + 2], expected.blue) << index;
  }
}

TEST(PngFile, AFileThatCannotBeWrittenIsAMessage) {
  const TempDirectory directory;
  const auto written =
      write_graphics_png(directory.path / "missing" / "screen.png", *testing::black_pixels());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind(
                "cannot write " + (directory.path / "missing" / "screen.png").string(), 0),
            0u)
      << written.error();
  // No pixels for a 2 by 2 picture is refused, and no file may be left behind.
  EXPECT_FALSE(write_png(directory.path / "empty.png", 2, 2, {}).ok());
  EXPECT_FALSE(std::filesystem::exists(directory.path / "empty.png"));
}

}  // namespace
}  // namespace host
