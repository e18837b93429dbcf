#include "replay/webp.h"

#include <webp/encode.h>

#include <climits>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "replay/sink_file.h"

namespace replay {
namespace {

namespace vga = screen::vga;

// The longest a frame can be shown (its duration has 24 bits); a longer hold takes more frames.
constexpr std::uint64_t kMostDurationMs = 0xFFFFFF;
// A RIFF file says its size in 32 bits.
constexpr std::uint64_t kMostRiffSize = 0xFFFFFFFF;
// The players add the durations up in an int.
constexpr std::uint64_t kMostEndMs = INT_MAX;

// Little-endian numbers of 2, 3 and 4 bytes, as the container has them.
void put_number(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string chunk_header(std::string_view name, std::uint64_t size) {
  std::string out(name);
  put_number(out, size, 4);
  return out;
}

// libwebp's encoder writes into a string of ours, kept from frame to frame.
int append_to_string(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  static_cast<std::string*>(picture->custom_ptr)->append(reinterpret_cast<const char*>(data), size);
  return 1;
}

class WebpSink : public FileSink {
 public:
  WebpSink(const std::string& path, int scale, int height)
      : FileSink(path), scale_(scale), shown_(vga::kWidth, height) {
    if (!out_.ok()) return;
    if (!WebPConfigInit(&config_)) {
      out_.fail("libwebp: the library does not match its headers");
      return;
    }
    config_.lossless = 1;
    // The effort that pays: on a recorded game, method 0 makes files eight times larger, and
    // more than method 1 at quality 50 makes them no smaller, only slower.
    config_.method = 1;
    config_.quality = 50;
    // The file's size goes at its front once it is known: written over where the output allows
    // it, else the whole file is kept until then (a pipe, a terminal).
    seekable_ = out_.seekable();
    const int width = vga::kWidth * scale_;
    std::string head = chunk_header("RIFF", 0) + "WEBP" + chunk_header("VP8X", 10);
    put_number(head, 0x12, 4);  // an animation with transparent pixels; no metadata
    put_number(head, width - 1, 3);
    put_number(head, height * scale_ - 1, 3);
    head += chunk_header("ANIM", 6);
    put_number(head, 0xFFFFFFFF, 4);  // the background, never seen: the first frame covers it
    put_number(head, 0, 2);           // loop for ever
    put(head);
  }

 private:
  // A frame written once its length is known: the next one differs, or the run is over.
  struct Pending {
    bool any = false;
    std::string data;  // the VP8L chunk
    Rect rect;         // where it goes, enlarged
    std::uint64_t from_ms = 0, until_ms = 0;
  };

  void show(const Shown& s) override {
    changed_ = unite(changed_, s.changed);
    // A screen replaced in the millisecond it began is never shown.
    if (!s.last && s.until_ms == start_ms_) return;
    const IndexImage image = s.canvas.image();
    // A screen that looks as the one before (its cells differ, not its pixels) holds it longer.
    if (const Rect r = shown_.differing(image, std::exchange(changed_, {})); !r.empty()) {
      write_pending();
      encode(image, r);
      pending_.from_ms = start_ms_;
    }
    pending_.until_ms = s.last ? s.until_ms + kEndHoldMs : s.until_ms;
    start_ms_ = s.until_ms;
  }

  void complete() override {
    write_pending();
    if (!out_.ok()) return;
    std::string size;
    put_number(size, written_ - 8, 4);
    if (seekable_) {
      out_.write_at(4, size);
    } else {
      whole_.replace(4, 4, size);
      out_.write(whole_);
    }
  }

  // The pixels r of the image cover, enlarged, as the next frame: its place has even
  // coordinates (grown to the left and up to the nearest), and the pixels it leaves as they are
  // transparent, so the lossless coder runs over them.
  void encode(const IndexImage& image, const Rect& r) {
    const int left = r.x * scale_ & ~1, top = r.y * scale_ & ~1;
    const int width = (r.x + r.width) * scale_ - left, height = (r.y + r.height) * scale_ - top;
    // The image's pixels under it, and how far into the first of them it begins.
    const Rect from{left / scale_, top / scale_, r.x + r.width - left / scale_,
                    r.y + r.height - top / scale_};
    const int skip_x = left - from.x * scale_, skip_y = top - from.y * scale_;
    const auto& palette = vga::palette();
    argb_.resize(static_cast<std::size_t>(width) * height);
    scaled_rows<std::uint32_t>(
        image, from, scale_,
        [&](std::uint8_t pixel, std::size_t at) {
          return std::exchange(shown_.at(at), pixel) == pixel ? 0u : 0xFF000000u | palette[pixel];
        },
        [&](int row, std::span<const std::uint32_t> pixels) {
          if (row >= skip_y)
            std::copy_n(pixels.begin() + skip_x, width,
                        argb_.begin() + static_cast<std::ptrdiff_t>(row - skip_y) * width);
          return true;
        });
    pending_.any = true;
    pending_.rect = {left, top, width, height};
    pending_.data = compress(argb_.data(), width, height);
  }

  // Pixels in libwebp's lossless coding: the VP8L chunk of the file it makes.
  std::string compress(std::uint32_t* argb, int width, int height) {
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) {
      out_.fail("libwebp: the library does not match its headers");
      return {};
    }
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    picture.argb = argb;
    picture.argb_stride = width;
    picture.writer = append_to_string;
    encoded_.clear();
    picture.custom_ptr = &encoded_;
    // RIFF, its size and WEBP come first; then the one chunk.
    constexpr std::size_t kFileHead = 12;
    if (!WebPEncode(&config_, &picture))
      out_.fail("libwebp: cannot encode a frame (error " + std::to_string(picture.error_code) +
                ")");
    else if (encoded_.size() <= kFileHead || encoded_.compare(kFileHead, 4, "VP8L") != 0)
      out_.fail("libwebp: the encoder made no lossless frame");
    return out_.ok() ? encoded_.substr(kFileHead) : std::string();
  }

  // The frame under way, shown from from_ms to until_ms: past the longest duration, the rest
  // of the time in frames of one transparent pixel, the hold shared out evenly.
  void write_pending() {
    if (!pending_.any || !out_.ok()) return;
    pending_.any = false;
    if (pending_.until_ms > kMostEndMs) {
      out_.fail("the run is too long for a WebP animation");
      return;
    }
    const std::uint64_t hold = pending_.until_ms - pending_.from_ms;
    const std::uint64_t frames = (hold + kMostDurationMs - 1) / kMostDurationMs;
    put_frame(pending_.rect, hold / frames + (hold % frames != 0), pending_.data);
    if (frames == 1) return;
    std::uint32_t transparent = 0;
    const std::string pixel = compress(&transparent, 1, 1);
    for (std::uint64_t i = 1; i < frames; ++i)
      put_frame({0, 0, 1, 1}, hold / frames + (i < hold % frames), pixel);
  }

  void put_frame(const Rect& r, std::uint64_t duration_ms, const std::string& data) {
    std::string head = chunk_header("ANMF", 16 + data.size());
    put_number(head, r.x / 2, 3);
    put_number(head, r.y / 2, 3);
    put_number(head, r.width - 1, 3);
    put_number(head, r.height - 1, 3);
    put_number(head, duration_ms, 3);
    // Blended over what is shown (the first frame replaces the background), not disposed of.
    put_number(head, written_frames_++ == 0 ? 0x02 : 0, 1);
    put(head);
    put(data);
  }

  void put(const std::string& bytes) {
    if (!out_.ok()) return;
    written_ += bytes.size();
    if (written_ - 8 > kMostRiffSize)
      out_.fail("the animation is larger than a WebP file can be");
    else if (seekable_)
      out_.write(bytes);
    else
      whole_ += bytes;
  }

  int scale_;
  WebPConfig config_{};
  bool seekable_ = false;
  std::uint64_t written_ = 0;  // the file's bytes so far
  std::uint64_t written_frames_ = 0;
  std::string whole_;  // all of them, when the output cannot be written over
  ShownPicture shown_;
  Rect changed_;                // by the screens not yet in a frame
  std::uint64_t start_ms_ = 0;  // when the latest of them began
  Pending pending_;
  std::vector<std::uint32_t> argb_;
  std::string encoded_;
};

}  // namespace

std::unique_ptr<FrameSink> open_webp(const std::string& path, const SinkStart& start,
                                     std::string& why) {
  return opened(std::make_unique<WebpSink>(path, start.scale, picture_height(start.gloss)), why);
}

}  // namespace replay
