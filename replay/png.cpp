#include "replay/png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace replay {
namespace {

// The temporary file beside the picture; removed again unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(const std::string& path) : name_(path + ".XXXXXX") {
    fd_ = ::mkstemp(name_.data());
    if (fd_ < 0) {
      error_ = errno;
      name_.clear();
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (file_ != nullptr)
      std::fclose(file_);
    else if (fd_ >= 0)
      ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }

  int error() const { return error_; }
  FILE* stream() {
    if (file_ == nullptr && fd_ >= 0) {
      file_ = ::fdopen(fd_, "wb");
      if (file_ == nullptr) error_ = errno;
    }
    return file_;
  }
  // Flushes, closes and renames the file to path; false (error() says why) when any step fails.
  bool commit(const std::string& path) {
    // mkstemp makes the file private; a picture gets the modes any new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool written =
        std::fflush(file_) == 0 && ::fchmod(fd_, 0666 & ~mask) == 0 && ::fsync(fd_) == 0;
    if (!written) error_ = errno;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    fd_ = -1;
    if (!written) return false;
    if (closed != 0 || ::rename(name_.c_str(), path.c_str()) != 0) {
      error_ = errno;
      return false;
    }
    name_.clear();
    return true;
  }

 private:
  std::string name_;
  int fd_ = -1;
  FILE* file_ = nullptr;
  int error_ = 0;
};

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
  std::uint8_t* p = out.data();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* const first = p;
    for (int x = 0; x < width; ++x, p += scale)
      std::memset(p, indices[static_cast<std::size_t>(y) * width + x], scale);
    for (int copy = 1; copy < scale; ++copy, p += out_width) std::memcpy(p, first, out_width);
  }
  return out;
}

std::string write_png(const std::string& path, std::span<const std::uint8_t> indices, int width,
                      int height) {
  if (width < 1 || height < 1 ||
      indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return cannot_write(path, "the image is not " + std::to_string(width) + " x " +
                                  std::to_string(height) + " pixels");
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return cannot_write(path, "it is a directory");

  // The palette as RGB triples: libpng's simplified writer then makes a 4-bit palette image.
  std::uint8_t colours[16 * 3];
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint32_t c = screen::vga::palette()[i];
    colours[i * 3] = static_cast<std::uint8_t>(c >> 16);
    colours[i * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
    colours[i * 3 + 2] = static_cast<std::uint8_t>(c);
  }
  // Indices above 15 would point past the palette; take them modulo 16, as the renderer does.
  std::vector<std::uint8_t> pixels(indices.begin(), indices.end());
  for (auto& p : pixels) p &= 15;

  TempFile temp(path);
  FILE* out = temp.stream();
  if (out == nullptr) return cannot_write(path, std::strerror(temp.error()));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  const bool encoded = png_image_write_to_stdio(&image, out, 0, pixels.data(), 0, colours) != 0;
  const std::string libpng_says = image.message;
  png_image_free(&image);
  if (!encoded) return cannot_write(path, "libpng: " + libpng_says);
  if (!temp.commit(path)) return cannot_write(path, std::strerror(temp.error()));
  return {};
}

std::string write_screen_png(const std::string& path, const screen::Buffer& cells,
                             const screen::vga::Cursor& cursor, int scale) {
  namespace vga = screen::vga;
  if (scale < kMinPngScale || scale > kMaxPngScale)
    return "cannot write " + path + ": the scale must be a whole number from " +
           std::to_string(kMinPngScale) + " to " + std::to_string(kMaxPngScale);
  std::vector<std::uint8_t> indices(vga::kPixels);
  vga::render(cells, cursor, vga::Phase{}, indices);
  if (scale == 1) return write_png(path, indices, vga::kWidth, vga::kHeight);
  return write_png(path, scale_image(indices, vga::kWidth, vga::kHeight, scale),
                   vga::kWidth * scale, vga::kHeight * scale);
}

}  // namespace replay
