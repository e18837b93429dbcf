/*
 * Encodes the changing screens of a run as an animated lossless WebP. frame() keeps one picture up
 * to date and hands it to the encoder only when a different screen comes at a later time, since
 * until then it may still be drawn over. finish() adds the last screen, closes the timeline,
 * assembles the animation and commits the file. The first failure is kept in out_, and encoding
 * stops from there on.
 */
#include "replay/webp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <climits>

#include "replay/sink_file.h"

namespace replay {
namespace {

namespace vga = screen::vga;

class WebpSink : public FrameSink {
 public:
  WebpSink(const std::string& path, int scale) : out_(path), scale_(scale) {
    if (!out_.ok()) return;
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_) ||
        !WebPPictureInit(&picture_)) {
      out_.fail("libwebp: the library does not match its headers");
      return;
    }
    options.anim_params.loop_count = 0;  // for ever
    // Every frame after the first is a rectangle of what changed: no key frames.
    options.kmin = 0;
    options.kmax = 0;
    config_.lossless = 1;
    // The effort that pays: on a recorded game, method 0 makes files eight times larger, and
    // more than method 1 at quality 50 makes them no smaller, only slower (a minute an hour).
    config_.method = 1;
    config_.quality = 50;
    // Set before WebPPictureAlloc(), which goes by it to allocate the ARGB pixels that draw()
    // fills.
    picture_.use_argb = 1;
    picture_.width = vga::kWidth * scale_;
    picture_.height = vga::kHeight * scale_;
    encoder_ = WebPAnimEncoderNew(picture_.width, picture_.height, &options);
    if (encoder_ == nullptr || !WebPPictureAlloc(&picture_))
      out_.fail("libwebp: out of memory for a " + std::to_string(picture_.width) + " x " +
                std::to_string(picture_.height) + " picture");
  }
  // Also runs after a constructor that gave up early, when encoder_ is still null and picture_
  // holds no pixels.
  ~WebpSink() override {
    WebPAnimEncoderDelete(encoder_);
    WebPPictureFree(&picture_);
  }
  const std::string& error() const { return out_.error(); }

  void frame(const Frame& f) override {
    if (!out_.ok() || canvas_.same(f.cells, f.cursor)) return;
    if (!started_) {
      started_ = true;
    } else if (f.at_ms > start_ms_) {
      // The picture still shows the previous screen here, so this must come before draw(). With
      // screens at 0, 40, 40 and 90 ms, the second one at 40 draws over the first, and only it is
      // added at 40.
      add(start_ms_);
      start_ms_ = f.at_ms;
    }
    canvas_.update(f.cells, f.cursor);
    draw(canvas_.take_changes());
  }

  std::string finish(std::uint64_t end_ms) override {
    if (out_.ok() && !started_) out_.fail("the run showed no screen");
    if (out_.ok()) {
      add(start_ms_);
      const std::uint64_t end = std::max(end_ms, start_ms_) + kEndHoldMs;
      if (out_.ok() && end > INT_MAX) out_.fail("the run is too long for a WebP animation");
      // A null picture adds no frame; its time tells the encoder how long the last one lasts.
      if (out_.ok() && !WebPAnimEncoderAdd(encoder_, nullptr, static_cast<int>(end), nullptr))
        fail_encoder();
    }
    if (out_.ok()) {
      WebPData data;
      WebPDataInit(&data);
      if (!WebPAnimEncoderAssemble(encoder_, &data))
        fail_encoder();
      else
        out_.write({reinterpret_cast<const char*>(data.bytes), data.size});
      WebPDataClear(&data);
    }
    // Not deleted earlier, because fail_encoder() reads its message from the encoder; set to null
    // so that the destructor does not delete it again.
    WebPAnimEncoderDelete(encoder_);
    encoder_ = nullptr;
    out_.commit();
    return out_.error();
  }

 private:
  void fail_encoder() { out_.fail(std::string("libwebp: ") + WebPAnimEncoderGetError(encoder_)); }

  void add(std::uint64_t at_ms) {
    if (at_ms > INT_MAX) {
      out_.fail("the run is too long for a WebP animation");
      return;
    }
    if (!WebPAnimEncoderAdd(encoder_, &picture_, static_cast<int>(at_ms), &config_)) fail_encoder();
  }

  // The rectangle of the canvas into the encoder's picture, each pixel a scale x scale square.
  void draw(const Rect& r) {
    // Pixels outside the rectangle keep their earlier colours. The first line of each scaled row
    // is filled from the palette, then copied below scale - 1 times; argb_stride counts pixels,
    // not bytes.
    const auto pixels = canvas_.indices();
    const auto& palette = vga::palette();
    for (int y = r.y; y < r.y + r.height; ++y) {
      const std::uint8_t* from = pixels.data() + static_cast<std::size_t>(y) * vga::kWidth;
      std::uint32_t* row =
          picture_.argb + static_cast<std::size_t>(y) * scale_ * picture_.argb_stride;
      for (int x = r.x; x < r.x + r.width; ++x)
        std::fill_n(row + x * scale_, scale_, 0xFF000000u | palette[from[x] & 15]);
      for (int copy = 1; copy < scale_; ++copy)
        std::copy_n(row + r.x * scale_, r.width * scale_,
                    row + static_cast<std::size_t>(copy) * picture_.argb_stride + r.x * scale_);
    }
  }

  SinkFile out_;
  int scale_;
  WebPConfig config_{};
  WebPPicture picture_{};
  WebPAnimEncoder* encoder_ = nullptr;
  Canvas canvas_;
  bool started_ = false;
  std::uint64_t start_ms_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> open_webp(const std::string& path, int scale, std::string& why) {
  return opened(std::make_unique<WebpSink>(path, scale), why);
}

}  // namespace replay
