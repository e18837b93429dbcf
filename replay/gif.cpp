#include "replay/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "replay/sink_file.h"

namespace replay {
namespace {

namespace vga = screen::vga;

// The longest delay one frame can hold, in hundredths; longer holds take more frames.
constexpr std::uint64_t kMostDelayCs = 65535;
constexpr GifPixelType kUnchanged = 16;

std::uint64_t centiseconds(std::uint64_t ms) {
  return (ms + 5) / 10;
}

class GifSink : public FileSink {
 public:
  GifSink(const std::string& path, int scale, int height)
      : FileSink(path), scale_(scale), shown_(vga::kWidth, height) {
    if (!out_.ok()) return;
    int error = 0;
    gif_ = EGifOpen(this, &GifSink::write_bytes, &error);
    if (gif_ == nullptr) {
      out_.fail(std::string("giflib: ") + GifErrorString(error));
      return;
    }
    // 16 colours and, at kUnchanged, the transparent index of the pixels a frame leaves as
    // they were: runs of it cost the LZW coder next to nothing.
    GifColorType colours[32] = {};
    for (std::size_t i = 0; i < 16; ++i) {
      const std::uint32_t c = vga::palette()[i];
      colours[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                    static_cast<GifByteType>(c)};
    }
    ColorMapObject* map = GifMakeMapObject(32, colours);
    EGifSetGifVersion(gif_, true);
    // A loop count of 0: for ever.
    static const GifByteType kLoop[] = {1, 0, 0};
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    check(map != nullptr &&
          EGifPutScreenDesc(gif_, vga::kWidth * scale_, height * scale_, 5, 0, map) == GIF_OK &&
          EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
          EGifPutExtensionBlock(gif_, 11, kNetscape) == GIF_OK &&
          EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_OK &&
          EGifPutExtensionTrailer(gif_) == GIF_OK);
    GifFreeMapObject(map);
  }
  ~GifSink() override { close(); }

 private:
  // The first screen is shown from the start of the run; a screen shown for less than the
  // shortest delay gives way to the next, in the same frame.
  void show(const Shown& s) override {
    pending_ = unite(pending_, s.changed);
    if (!s.last && s.until_ms - start_ms_ < kGifShortestMs) return;
    const std::uint64_t until = s.last ? std::max(s.until_ms, start_ms_) + kEndHoldMs : s.until_ms;
    emit(s.canvas.image(), centiseconds(until) - centiseconds(start_ms_));
    start_ms_ = s.until_ms;
  }

  void complete() override { close(); }

  static int write_bytes(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* self = static_cast<GifSink*>(gif->UserData);
    return self->out_.write({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n)})
               ? n
               : 0;
  }

  void check(bool done) {
    // A write that failed is the file's to tell (a full disk), not giflib's.
    if (!done && out_.ok()) out_.fail(std::string("giflib: ") + GifErrorString(gif_->Error));
  }

  void put_control(std::uint64_t delay_cs) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = static_cast<int>(delay_cs);
    gcb.TransparentColor = kUnchanged;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&gcb, extension);
    check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
          GIF_OK);
  }

  // The changes since the last frame as one frame shown for delay_cs, then (past a frame's
  // longest delay) frames of one unchanged pixel for the rest of the time.
  void emit(const IndexImage& image, std::uint64_t delay_cs) {
    Rect r = shown_.differing(image, std::exchange(pending_, {}));
    if (r.empty()) r = {0, 0, 1, 1};  // a frame must hold an image
    std::uint64_t left = delay_cs;
    const auto take = [&left] {
      // Never leave a remainder below the shortest delay that players keep.
      const std::uint64_t now = left <= kMostDelayCs ? left : std::min(left - 2, kMostDelayCs);
      left -= now;
      return now;
    };
    put_control(take());
    put_rect(image, r);
    while (out_.ok() && left > 0) {
      put_control(take());
      put_rect(image, {0, 0, 1, 1});
    }
  }

  // The rectangle of the picture, each pixel a scale x scale square; what is shown already is
  // left transparent.
  void put_rect(const IndexImage& image, const Rect& r) {
    if (!out_.ok()) return;
    check(EGifPutImageDesc(gif_, r.x * scale_, r.y * scale_, r.width * scale_, r.height * scale_,
                           false, nullptr) == GIF_OK);
    scaled_rows<GifPixelType>(
        image, r, scale_,
        [this](std::uint8_t pixel, std::size_t at) {
          return std::exchange(shown_.at(at), pixel) == pixel ? kUnchanged : pixel;
        },
        [this](int, std::span<const GifPixelType> row) {
          if (out_.ok())
            check(EGifPutLine(gif_, const_cast<GifPixelType*>(row.data()),
                              static_cast<int>(row.size())) == GIF_OK);
          return out_.ok();
        });
  }

  void close() {
    if (gif_ == nullptr) return;
    int error = 0;
    if (EGifCloseFile(gif_, &error) != GIF_OK && out_.ok())
      out_.fail(std::string("giflib: ") + GifErrorString(error));
    gif_ = nullptr;
  }

  int scale_;
  GifFileType* gif_ = nullptr;
  std::uint64_t start_ms_ = 0;  // when the screens not yet in a frame began to show
  Rect pending_;                // and what they changed
  ShownPicture shown_;
};

}  // namespace

std::unique_ptr<FrameSink> open_gif(const std::string& path, const SinkStart& start,
                                    std::string& why) {
  return opened(std::make_unique<GifSink>(path, start.scale, picture_height(start.gloss)), why);
}

}  // namespace replay
