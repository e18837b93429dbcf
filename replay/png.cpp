#include "replay/png.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cli/output_file.h"
#include "replay/picture.h"

namespace replay {
namespace {

std::string cannot_write(const std::string& path, const std::string& why) {
  return "cannot write " + path + ": " + why;
}

}  // namespace

std::vector<std::uint8_t> scale_image(std::span<const std::uint8_t> indices, int width, int height,
                                      int scale) {
  if (width < 1 || height < 1 || scale < 1 ||
      indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return {};
  const std::size_t out_width = static_cast<std::size_t>(width) * scale;
  std::vector<std::uint8_t> out(out_width * static_cast<std::size_t>(height) * scale);
  const IndexImage image{indices, width, height};
  scaled_rows<std::uint8_t>(
      image, image.whole(), scale, [](std::uint8_t pixel, std::size_t) { return pixel; },
      [&](int row, std::span<const std::uint8_t> pixels) {
        std::copy(pixels.begin(), pixels.end(), out.begin() + row * out_width);
        return true;
      });
  return out;
}

std::string write_png(const std::string& path, std::span<const std::uint8_t> indices, int width,
                      int height) {
  if (width < 1 || height < 1 ||
      indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return cannot_write(path, "the image is not " + std::to_string(width) + " x " +
                                  std::to_string(height) + " pixels");

  // The palette as RGB triples: libpng's simplified writer then makes a 4-bit palette image.
  std::uint8_t colours[16 * 3];
  for (std::size_t i = 0; i < 16; ++i) {
    // The colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xAA5500 is
    // stored as AA 55 00.
    const std::uint32_t c = screen::vga::palette()[i];
    colours[i * 3] = static_cast<std::uint8_t>(c >> 16);
    colours[i * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
    colours[i * 3 + 2] = static_cast<std::uint8_t>(c);
  }
  // Indices above 15 would point past the palette; take them modulo 16, as the renderer does.
  std::vector<std::uint8_t> pixels(indices.begin(), indices.end());
  for (auto& p : pixels) p &= 15;

  std::string why;
  const auto file = platform::cli::OutputFile::open(path, why);
  if (!file) return why;
  FILE* out = file->stream();
  if (out == nullptr) return file->commit();  // which says why, and leaves nothing
  png_image image;
  // libpng expects the structure zeroed, with version set, before its simplified calls.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  // The second 0 is the row stride: libpng then takes the rows as lying next to each other, one
  // byte a pixel.
  const bool encoded = png_image_write_to_stdio(&image, out, 0, pixels.data(), 0, colours) != 0;
  const std::string libpng_says = image.message;
  png_image_free(&image);
  if (!encoded) return cannot_write(path, "libpng: " + libpng_says);
  return file->commit();
}

std::string write_screen_png(const std::string& path, const screen::Buffer& cells,
                             const screen::vga::Cursor& cursor, int scale,
                             std::span<const std::uint8_t> under) {
  namespace vga = screen::vga;
  if (scale < kMinPngScale || scale > kMaxPngScale)
    return "cannot write " + path + ": the scale must be a whole number from " +
           std::to_string(kMinPngScale) + " to " + std::to_string(kMaxPngScale);
  const int rows = static_cast<int>(under.size() / (std::size_t{screen::kColumns} * 2));
  const int height = vga::kHeight + rows * vga::kCellHeight;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(vga::kWidth) * height);
  vga::render(cells, cursor, vga::Phase{}, indices);
  vga::render_rows(under, std::span(indices).subspan(vga::kPixels));
  if (scale == 1) return write_png(path, indices, vga::kWidth, height);
  return write_png(path, scale_image(indices, vga::kWidth, height, scale), vga::kWidth * scale,
                   height * scale);
}

}  // namespace replay
