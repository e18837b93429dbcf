#include "replay/mp4.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/cli/child.h"
#include "platform/cli/clean_up.h"
#include "platform/speaker/tone.h"
#include "replay/sink_file.h"
#include "replay/wav_export.h"

namespace replay {
namespace {

namespace vga = screen::vga;

// The 16 colours as BT.709 Y'CbCr in the limited range, the matrix players take for pictures
// this large (and the one the video is tagged with).
struct Yuv {
  std::uint8_t y, u, v;
};
Yuv to_yuv(std::uint32_t rgb) {
  const double r = (rgb >> 16 & 255) / 255.0, g = (rgb >> 8 & 255) / 255.0, b = (rgb & 255) / 255.0;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const auto level = [](double v) { return static_cast<std::uint8_t>(v + 0.5); };
  return {level(16 + 219 * y), level(128 + 224 * (b - y) / 1.8556),
          level(128 + 224 * (r - y) / 1.5748)};
}
// The sound is rendered a second at a time, however long a screen stays.
constexpr std::uint64_t kAudioSlice = platform::speaker::kSampleRate;

// The file descriptors ffmpeg finds its inputs at, and their place among the child's inputs.
constexpr int kInputFds[] = {3, 4};
constexpr std::size_t kVideo = 0, kAudio = 1;

class Mp4Sink : public FileSink {
 public:
  Mp4Sink(const std::string& path, int scale, const std::string& ffmpeg,
          const std::vector<platform::script::ToneCall>& tones)
      : FileSink(path),
        scale_(std::max(scale, kMp4MinScale)),
        width_(vga::kWidth * scale_),
        height_(vga::kHeight * scale_),
        pcm_(tones),
        frame_(static_cast<std::size_t>(width_) * height_ * 3 / 2) {
    for (std::size_t i = 0; i < 16; ++i) colours_[i] = to_yuv(vga::palette()[i]);
    if (!out_.ok()) return;
    // ffmpeg seeks in what it writes (the index goes to the front), so it writes a scratch file
    // of its own, copied into the output once it is complete: a pipe or a device takes it too.
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    scratch_ = ((ec ? std::filesystem::path("/tmp") : dir) / "zmyrk-replay-XXXXXX.mp4").string();
    const int fd = ::mkstemps(scratch_.data(), 4);
    if (fd < 0) {
      out_.fail("no scratch file for ffmpeg: " + std::string(std::strerror(errno)));
      scratch_.clear();
      return;
    }
    ::close(fd);
    scratch_on_signal_ = std::make_unique<platform::cli::CleanUpOnSignal>(scratch_);
    start(ffmpeg, scratch_);
  }

  ~Mp4Sink() override {
    ffmpeg_.reset();
    if (!scratch_.empty()) ::unlink(scratch_.c_str());
  }

 private:
  void show(const Shown& s) override {
    draw(s.canvas.image(), s.changed);
    send_until(s.until_ms, s.last);
  }

  void complete() override {
    // The pictures end, then the rest of the sound goes.
    ffmpeg_->close_input(kVideo);
    pump(true);
    wait_for_ffmpeg();
    if (out_.ok()) copy_scratch();
  }

  void start(const std::string& ffmpeg, const std::string& target) {
    const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
    // The output named with the file protocol, so that no name can be taken for an option.
    const std::string output = "file:" + target;
    // superfast: on screens of text it takes two thirds of veryfast's time for a file a tenth
    // larger; the raw frames through the pipe cost about as much as the encoding.
    const std::vector<std::string> args = {
        ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        // Nothing to find out about the inputs: ffmpeg reading ahead for it would wait for
        // samples of screens that have not come yet.
        // the screens: raw frames, already enlarged and in the encoder's colours
        "-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo", "-pixel_format", "yuv420p",
        "-video_size", size, "-framerate", std::to_string(kMp4FramesPerSecond), "-i",
        "pipe:" + std::to_string(kInputFds[kVideo]),
        // the speaker: the WAV file's samples
        "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar",
        std::to_string(platform::speaker::kSampleRate), "-ac", "1", "-i",
        "pipe:" + std::to_string(kInputFds[kAudio]), "-map", "0:v", "-map", "1:a", "-c:v",
        "libx264", "-preset", "superfast", "-tune", "animation", "-crf", "18", "-pix_fmt",
        "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
        "-color_range", "tv", "-g", std::to_string(5 * kMp4FramesPerSecond), "-c:a", "aac", "-b:a",
        "128k", "-movflags", "+faststart", "-f", "mp4", output};
    std::string why;
    ffmpeg_ = platform::cli::Child::spawn("ffmpeg", args, kInputFds, why);
    if (!ffmpeg_) return out_.fail(why);
    // A frame is megabytes: a larger pipe takes it in fewer writes (where the system allows).
    ::fcntl(ffmpeg_->input(kVideo), F_SETPIPE_SZ, 1 << 20);
  }

  // The rectangle of the canvas into the frame, enlarged: luma for every pixel, and each chroma
  // sample the mean of the four pixels it covers (one VGA pixel's colour when the scale is even,
  // so no dot is smeared).
  void draw(const IndexImage& image, const Rect& r) {
    const auto pixels = image.pixels;
    const auto colour = [&](int x, int y) -> const Yuv& {
      return colours_[pixels[static_cast<std::size_t>(y / scale_) * image.width + x / scale_] & 15];
    };
    const int left = r.x * scale_, right = (r.x + r.width) * scale_;
    const int top = r.y * scale_, bottom = (r.y + r.height) * scale_;
    std::uint8_t* luma = frame_.data();
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        luma[static_cast<std::size_t>(y) * width_ + x] = colour(x, y).y;
    std::uint8_t* cb = frame_.data() + static_cast<std::size_t>(width_) * height_;
    std::uint8_t* cr = cb + static_cast<std::size_t>(width_ / 2) * (height_ / 2);
    for (int cy = top / 2; cy < (bottom + 1) / 2; ++cy)
      for (int cx = left / 2; cx < (right + 1) / 2; ++cx) {
        int u = 0, v = 0;
        for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
          const Yuv& c = colour(2 * cx + dx, 2 * cy + dy);
          u += c.u, v += c.v;
        }
        const std::size_t at = static_cast<std::size_t>(cy) * (width_ / 2) + cx;
        cb[at] = static_cast<std::uint8_t>((u + 2) / 4);
        cr[at] = static_cast<std::uint8_t>((v + 2) / 4);
      }
  }

  void fail_errno(const char* what) { out_.fail(std::string(what) + ": " + std::strerror(errno)); }

  // Sends the video frames that end by at_ms, or (at the end of the run) every frame that
  // starts before it, showing the screen on the canvas, and the samples before at_ms.
  void send_until(std::uint64_t at_ms, bool last = false) {
    const std::uint64_t due = last ? (at_ms + kMp4FrameMs - 1) / kMp4FrameMs : at_ms / kMp4FrameMs;
    if (due > next_frame_) frames_owed_ += due - std::exchange(next_frame_, due);
    audio_end_ = at_ms * platform::speaker::kSamplesPerMs;
    pump();
  }

  // Writes the frames owed (the canvas changes next, so they cannot wait) and as much of the
  // sound as ffmpeg takes meanwhile; with all, the sound to its end too. ffmpeg reads the input
  // it is behind on, so waiting on one pipe alone could wait for ever.
  void pump(bool all = false) {
    const auto sound_owed = [this] {
      return audio_at_ < audio_bytes_.size() || pcm_.position() < audio_end_;
    };
    while (out_.ok() && (frames_owed_ > 0 || (all && sound_owed()))) {
      if (audio_at_ == audio_bytes_.size() && pcm_.position() < audio_end_) {
        audio_bytes_.clear();
        audio_at_ = 0;
        pcm_.render(std::min(audio_end_, pcm_.position() + kAudioSlice), audio_bytes_);
      }
      const int video = ffmpeg_->input(kVideo), audio = ffmpeg_->input(kAudio);
      pollfd fds[3] = {{frames_owed_ > 0 ? video : -1, POLLOUT, 0},
                       {audio_at_ < audio_bytes_.size() ? audio : -1, POLLOUT, 0},
                       {ffmpeg_->errors(), POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return fail_errno("waiting for ffmpeg");
      }
      if (fds[2].revents != 0) ffmpeg_->read_errors();
      if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL)) return stopped();
      if (fds[0].revents & POLLOUT) {
        const ssize_t n = ::write(video, frame_.data() + video_at_, frame_.size() - video_at_);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return stopped();
        if (n > 0 && (video_at_ += static_cast<std::size_t>(n)) == frame_.size()) {
          video_at_ = 0;
          --frames_owed_;
        }
      }
      if (fds[1].revents & POLLOUT) {
        const ssize_t n =
            ::write(audio, audio_bytes_.data() + audio_at_, audio_bytes_.size() - audio_at_);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return stopped();
        if (n > 0) audio_at_ += static_cast<std::size_t>(n);
      }
    }
  }

  // ffmpeg stopped reading: it failed, and says why when it ends.
  void stopped() {
    wait_for_ffmpeg();
    out_.fail("ffmpeg stopped before the end of the video");
  }

  void wait_for_ffmpeg() {
    if (const std::string why = ffmpeg_->wait(); !why.empty()) out_.fail(why);
  }

  void copy_scratch() {
    const int fd = ::open(scratch_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail_errno("cannot read ffmpeg's scratch file");
    std::vector<char> buf(1 << 16);
    for (;;) {
      const ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail_errno("cannot read ffmpeg's scratch file");
      if (n <= 0 || !out_.write({buf.data(), static_cast<std::size_t>(n)})) break;
    }
    ::close(fd);
  }

  int scale_;
  int width_, height_;
  TonePcm pcm_;
  Yuv colours_[16];
  std::vector<std::uint8_t> frame_;  // the picture being shown: Y, then Cb, then Cr
  std::string scratch_;
  std::unique_ptr<platform::cli::CleanUpOnSignal> scratch_on_signal_;
  std::unique_ptr<platform::cli::Child> ffmpeg_;
  std::uint64_t next_frame_ = 0;   // the first video frame not yet owed
  std::uint64_t frames_owed_ = 0;  // frames of the canvas still to send
  std::size_t video_at_ = 0;       // bytes of the frame under way already sent
  std::uint64_t audio_end_ = 0;    // the samples owed end here
  std::vector<unsigned char> audio_bytes_;
  std::size_t audio_at_ = 0;
};

}  // namespace

std::optional<std::string> find_ffmpeg() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const auto colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/ffmpeg";
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

std::unique_ptr<FrameSink> open_mp4(const std::string& path, const SinkStart& start,
                                    std::string& why) {
  const auto ffmpeg = find_ffmpeg();
  if (!ffmpeg) {
    why =
        "--mp4 needs ffmpeg (Debian's package ffmpeg), which is not installed; nothing was written";
    return nullptr;
  }
  return opened(std::make_unique<Mp4Sink>(path, start.scale, *ffmpeg, start.tones), why);
}

}  // namespace replay
