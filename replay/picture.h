// The pictures the replay writes (PNG, GIF, WebP): an image of colour indices, a rectangle of
// it, and its rows enlarged by a whole factor, as each encoder takes them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace replay {

// A pixel rectangle; empty when width or height is 0.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The smallest rectangle that holds both.
inline Rect unite(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
          std::max(a.y + a.height, b.y + b.height) - top};
}

// The rectangle both hold; empty when they do not meet.
inline Rect intersect(const Rect& a, const Rect& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

// Colour indices 0..15, one byte a pixel, row by row: the VGA picture (720 x 400), and what a
// writer may draw under it, which makes it higher.
struct IndexImage {
  std::span<const std::uint8_t> pixels;
  int width = 0, height = 0;
  Rect whole() const { return {0, 0, width, height}; }
};

// The rectangle r of the image (inside it), each pixel a scale x scale square: for each of
// the r.height * scale rows, put(row, pixels) is given its r.width * scale pixels, each made by
// colour(index, at) from the index and its offset in image.pixels. put returns false to stop.
template <typename Pixel, typename Colour, typename Put>
void scaled_rows(const IndexImage& image, const Rect& r, int scale, Colour&& colour, Put&& put) {
  std::vector<Pixel> row(static_cast<std::size_t>(r.width) * scale);
  int out_row = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::size_t from = static_cast<std::size_t>(y) * image.width + r.x;
    for (int x = 0; x < r.width; ++x)
      std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(x) * scale, scale,
                  colour(static_cast<std::uint8_t>(image.pixels[from + x] & 15), from + x));
    for (int copy = 0; copy < scale; ++copy)
      if (!put(out_row++, std::span<const Pixel>(row))) return;
  }
}

// What a player shows after the frames written so far, as indices, so that a frame holds only
// the pixels that differ (nothing is shown before the first frame).
class ShownPicture {
 public:
  static constexpr std::uint8_t kNothing = 16;
  ShownPicture(int width, int height)
      : pixels_(static_cast<std::size_t>(width) * height, kNothing), width_(width) {}
  // The smallest rectangle inside r (of an image as large) where image differs from what is
  // shown; empty when nothing does.
  Rect differing(const IndexImage& image, const Rect& r) const {
    int left = r.x + r.width, right = r.x - 1, top = r.y + r.height, bottom = r.y - 1;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * width_ + x;
        if ((image.pixels[at] & 15) == pixels_[at]) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    if (right < left) return {};
    return {left, top, right - left + 1, bottom - top + 1};
  }
  // The pixel at an offset, as shown; a frame that shows another sets it.
  std::uint8_t& at(std::size_t offset) { return pixels_[offset]; }

 private:
  std::vector<std::uint8_t> pixels_;
  int width_;
};

}  // namespace replay
