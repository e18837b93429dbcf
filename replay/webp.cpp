#include "replay/webp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <climits>

#include "replay/sink_file.h"

namespace replay {
namespace {

namespace vga = screen::vga;

class WebpSink : public FileSink {
 public:
  WebpSink(const std::string& path, int scale) : FileSink(path), scale_(scale) {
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
    picture_.use_argb = 1;
    picture_.width = vga::kWidth * scale_;
    picture_.height = vga::kHeight * scale_;
    encoder_ = WebPAnimEncoderNew(picture_.width, picture_.height, &options);
    if (encoder_ == nullptr || !WebPPictureAlloc(&picture_))
      out_.fail("libwebp: out of memory for a " + std::to_string(picture_.width) + " x " +
                std::to_string(picture_.height) + " picture");
  }
  ~WebpSink() override {
    WebPAnimEncoderDelete(encoder_);
    WebPPictureFree(&picture_);
  }

 private:
  void show(const Shown& s) override {
    draw(s.canvas.image(), s.changed);
    if (s.last) {
      end_ms_ = s.until_ms;
    } else if (s.until_ms > start_ms_) {
      add(start_ms_);
      start_ms_ = s.until_ms;
    }
  }

  void complete() override {
    {
      add(start_ms_);
      const std::uint64_t end = std::max(end_ms_, start_ms_) + kEndHoldMs;
      if (out_.ok() && end > INT_MAX) out_.fail("the run is too long for a WebP animation");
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
  }

  void fail_encoder() { out_.fail(std::string("libwebp: ") + WebPAnimEncoderGetError(encoder_)); }

  void add(std::uint64_t at_ms) {
    if (at_ms > INT_MAX) {
      out_.fail("the run is too long for a WebP animation");
      return;
    }
    if (!WebPAnimEncoderAdd(encoder_, &picture_, static_cast<int>(at_ms), &config_)) fail_encoder();
  }

  // The rectangle of the canvas into the encoder's picture, each pixel a scale x scale square.
  void draw(const IndexImage& image, const Rect& r) {
    const auto& palette = vga::palette();
    scaled_rows<std::uint32_t>(
        image, r, scale_,
        [&palette](std::uint8_t pixel, std::size_t) { return 0xFF000000u | palette[pixel]; },
        [&](int row, std::span<const std::uint32_t> pixels) {
          std::copy(pixels.begin(), pixels.end(),
                    picture_.argb +
                        static_cast<std::size_t>(r.y * scale_ + row) * picture_.argb_stride +
                        r.x * scale_);
          return true;
        });
  }

  int scale_;
  WebPConfig config_{};
  WebPPicture picture_{};
  WebPAnimEncoder* encoder_ = nullptr;
  std::uint64_t start_ms_ = 0, end_ms_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> open_webp(const std::string& path, const SinkStart& start,
                                     std::string& why) {
  return opened(std::make_unique<WebpSink>(path, start.scale), why);
}

}  // namespace replay
