// The text screen as a PNG picture: the VGA renderer's 720 x 400 image, enlarged by a whole
// factor if asked, written with libpng as a 16-colour palette image.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "screen/buffer.h"
#include "screen/vga.h"

namespace replay {

// The whole factors a picture may be enlarged by: 8 makes 5760 x 3200, past any screen.
constexpr int kMinPngScale = 1;
constexpr int kMaxPngScale = 8;

// An index image made scale times wider and higher, nearest neighbour: every pixel becomes a
// scale x scale square. Empty when the sizes do not match the image or scale is below 1.
std::vector<std::uint8_t> scale_image(std::span<const std::uint8_t> indices, int width, int height,
                                      int scale);

// Writes an image of colour indices 0..15 (one byte a pixel, row by row) as a palette PNG in the
// renderer's 16 colours, as every output file is written (platform/cli/output_file.h): a
// failure leaves no partial file and an old picture at path intact. Returns an empty string, or why
// the file could not be written (for one line).
std::string write_png(const std::string& path, std::span<const std::uint8_t> indices, int width,
                      int height);

// The screen as the VGA card shows it in a still picture, at a scale of kMinPngScale to
// kMaxPngScale (any other is refused, with the reason). Under it, rows of cells that are not the
// screen's (80 a row, character and attribute, as vga::render_rows draws them: a strip), each
// making the picture 16 pixels higher.
std::string write_screen_png(const std::string& path, const screen::Buffer& cells,
                             const screen::vga::Cursor& cursor, int scale = 1,
                             std::span<const std::uint8_t> under = {});

}  // namespace replay
