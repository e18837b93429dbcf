#include "replay/gif.h"

#include <gif_lib.h>

#include <algorithm>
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

class GifSink : public FrameSink {
 public:
  GifSink(const std::string& path, int scale) : out_(path), scale_(scale) {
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
    check(
        map != nullptr &&
        EGifPutScreenDesc(gif_, vga::kWidth * scale_, vga::kHeight * scale_, 5, 0, map) == GIF_OK &&
        EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
        EGifPutExtensionBlock(gif_, 11, kNetscape) == GIF_OK &&
        EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK);
    GifFreeMapObject(map);
    row_.resize(static_cast<std::size_t>(vga::kWidth) * scale_);
    shown_.assign(vga::kPixels, kUnchanged);  // nothing is shown before the first frame
  }
  ~GifSink() override { close(); }
  const std::string& error() const { return out_.error(); }

  void frame(const Frame& f) override {
    if (!out_.ok() || canvas_.same(f.cells, f.cursor)) return;
    if (!started_) {
      started_ = true;  // the first screen is shown from the start of the run
    } else if (f.at_ms - start_ms_ >= kGifShortestMs) {
      emit(centiseconds(f.at_ms) - centiseconds(start_ms_));
      start_ms_ = f.at_ms;
    }
    canvas_.update(f.cells, f.cursor);
  }

  std::string finish(std::uint64_t end_ms) override {
    if (out_.ok() && started_)
      emit(centiseconds(std::max(end_ms, start_ms_) + kEndHoldMs) - centiseconds(start_ms_));
    close();
    if (out_.ok() && !started_) out_.fail("the run showed no screen");
    out_.commit();
    return out_.error();
  }

 private:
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

  // The canvas's changed cells as one frame shown for delay_cs, then (past a frame's longest
  // delay) frames of one unchanged pixel for the rest of the time.
  void emit(std::uint64_t delay_cs) {
    const Rect r = changed_pixels(canvas_.take_changes());
    std::uint64_t left = delay_cs;
    const auto take = [&left] {
      // Never leave a remainder below the shortest delay that players keep.
      const std::uint64_t now = left <= kMostDelayCs ? left : std::min(left - 2, kMostDelayCs);
      left -= now;
      return now;
    };
    put_control(take());
    put_rect(r);
    while (out_.ok() && left > 0) {
      put_control(take());
      put_rect({0, 0, 1, 1});
    }
  }

  // The smallest rectangle inside r holding every pixel that differs from what is shown (one
  // pixel when none does: a frame must hold an image).
  Rect changed_pixels(const Rect& r) const {
    const auto pixels = canvas_.indices();
    int left = r.x + r.width, right = r.x - 1, top = r.y + r.height, bottom = r.y - 1;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * vga::kWidth + x;
        if (pixels[at] == shown_[at]) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    if (right < left) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
  }

  // The rectangle of the canvas, each pixel a scale x scale square; what is shown already is
  // left transparent.
  void put_rect(const Rect& r) {
    if (!out_.ok()) return;
    const int width = r.width * scale_;
    check(EGifPutImageDesc(gif_, r.x * scale_, r.y * scale_, width, r.height * scale_, false,
                           nullptr) == GIF_OK);
    const auto pixels = canvas_.indices();
    for (int y = r.y; out_.ok() && y < r.y + r.height; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * vga::kWidth + r.x;
      const std::uint8_t* from = pixels.data() + at;
      std::uint8_t* shown = shown_.data() + at;
      for (int x = 0; x < r.width; ++x) {
        const auto pixel = static_cast<GifPixelType>(from[x] & 15);
        std::fill_n(row_.begin() + x * scale_, scale_, pixel == shown[x] ? kUnchanged : pixel);
        shown[x] = pixel;
      }
      for (int copy = 0; out_.ok() && copy < scale_; ++copy)
        check(EGifPutLine(gif_, row_.data(), width) == GIF_OK);
    }
  }

  void close() {
    if (gif_ == nullptr) return;
    int error = 0;
    if (EGifCloseFile(gif_, &error) != GIF_OK && out_.ok())
      out_.fail(std::string("giflib: ") + GifErrorString(error));
    gif_ = nullptr;
  }

  SinkFile out_;
  int scale_;
  GifFileType* gif_ = nullptr;
  Canvas canvas_;
  bool started_ = false;
  std::uint64_t start_ms_ = 0;  // when the screen on the canvas began to show
  std::vector<GifPixelType> row_;
  std::vector<std::uint8_t> shown_;  // what a player shows after the frames written so far
};

}  // namespace

std::unique_ptr<FrameSink> open_gif(const std::string& path, int scale, std::string& why) {
  return opened(std::make_unique<GifSink>(path, scale), why);
}

}  // namespace replay
