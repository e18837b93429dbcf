#include "replay/mp4.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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
#include "replay/mkv_stream.h"
#include "replay/sink_file.h"
#include "replay/wav_export.h"

namespace replay {
namespace {

namespace vga = screen::vga;

// The 16 colours as BT.601 Y'CbCr in the limited range: the matrix the video is tagged with,
// and the one browsers convert with whatever the tag says (with BT.709 their colours were off
// by up to 7 levels, the blue background 163 for 170).
struct Yuv {
  std::uint8_t y, u, v;
};
Yuv to_yuv(std::uint32_t rgb) {
  const double r = (rgb >> 16 & 255) / 255.0, g = (rgb >> 8 & 255) / 255.0, b = (rgb & 255) / 255.0;
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  const auto level = [](double v) { return static_cast<std::uint8_t>(v + 0.5); };
  return {level(16 + 219 * y), level(128 + 224 * (b - y) / 1.772),
          level(128 + 224 * (r - y) / 1.402)};
}
// The sound is rendered a second at a time, however long a screen stays.
constexpr std::uint64_t kAudioSlice = platform::speaker::kSampleRate;

// A box of an MP4 file: its type, and where its contents begin and it ends.
struct Box {
  std::string type;
  std::uint64_t body = 0, end = 0;
};

std::uint64_t big_endian(const unsigned char* bytes, int n) {
  std::uint64_t value = 0;
  for (int i = 0; i < n; ++i) value = value << 8 | bytes[i];
  return value;
}

// The boxes from `from` to `end` of the file, in order; false when they cannot be read.
bool read_boxes(int fd, std::uint64_t from, std::uint64_t end, std::vector<Box>& boxes) {
  while (from + 8 <= end) {
    unsigned char head[16];
    if (::pread(fd, head, 8, static_cast<off_t>(from)) != 8) return false;
    std::uint64_t size = big_endian(head, 4), body = from + 8;
    if (size == 1) {  // the size in 64 bits
      if (::pread(fd, head + 8, 8, static_cast<off_t>(body)) != 8) return false;
      size = big_endian(head + 8, 8);
      body += 8;
    } else if (size == 0) {  // to the end
      size = end - from;
    }
    if (size < body - from || size > end - from) return false;
    boxes.push_back({std::string(reinterpret_cast<const char*>(head + 4), 4), body, from + size});
    from += size;
  }
  return true;
}

const Box* find_box(const std::vector<Box>& boxes, std::string_view type) {
  for (const Box& box : boxes)
    if (box.type == type) return &box;
  return nullptr;
}

// ffmpeg's MP4 writer turns on the first track of each kind when none of it is a default one,
// whatever -disposition says, so the subtitles would show in every player. Clears the "enabled"
// flag in the header of their track in the file ffmpeg wrote: players leave them off until
// asked. Returns "" (also when there is no such track) or why it could not.
std::string turn_off_subtitles(int fd) {
  struct stat st {};
  std::vector<Box> top, tracks;
  const Box* moov = nullptr;
  if (::fstat(fd, &st) != 0 || !read_boxes(fd, 0, static_cast<std::uint64_t>(st.st_size), top) ||
      (moov = find_box(top, "moov")) == nullptr || !read_boxes(fd, moov->body, moov->end, tracks))
    return "ffmpeg's video cannot be read";
  for (const Box& trak : tracks) {
    std::vector<Box> parts, media;
    if (trak.type != "trak" || !read_boxes(fd, trak.body, trak.end, parts)) continue;
    const Box* tkhd = find_box(parts, "tkhd");
    const Box* mdia = find_box(parts, "mdia");
    if (tkhd == nullptr || mdia == nullptr || !read_boxes(fd, mdia->body, mdia->end, media))
      continue;
    // The handler's type follows its version, flags and four zero bytes.
    const Box* hdlr = find_box(media, "hdlr");
    char handler[4] = {};
    if (hdlr == nullptr || ::pread(fd, handler, 4, static_cast<off_t>(hdlr->body + 8)) != 4 ||
        std::string_view(handler, 4) != "sbtl")
      continue;
    // The track header's flags are the three bytes after its version; "enabled" is bit 0.
    unsigned char flags = 0;
    const auto at = static_cast<off_t>(tkhd->body + 3);
    if (::pread(fd, &flags, 1, at) != 1) return "ffmpeg's video cannot be read";
    flags &= ~1u;
    if (::pwrite(fd, &flags, 1, at) != 1)
      return std::string("cannot write ffmpeg's video: ") + std::strerror(errno);
  }
  return {};
}

// The file descriptor ffmpeg finds the stream of pictures and sound at.
constexpr int kInputFds[] = {3};
constexpr std::size_t kStream = 0;

class Mp4Sink : public FileSink {
 public:
  Mp4Sink(const std::string& path, int scale, bool subtitles, const std::string& ffmpeg,
          const std::vector<platform::script::ToneCall>& tones)
      : FileSink(path),
        scale_(std::max(scale, kMp4MinScale)),
        subtitles_(subtitles),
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
    // No signal between the file's making and its clean-up's: it would leave the file behind.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    const int fd = ::mkstemps(scratch_.data(), 4);
    if (fd >= 0) scratch_on_signal_ = std::make_unique<platform::cli::CleanUpOnSignal>(scratch_);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
      out_.fail("no scratch file for ffmpeg: " + std::string(std::strerror(errno)));
      scratch_.clear();
      return;
    }
    ::close(fd);
    start(ffmpeg, scratch_);
  }

  ~Mp4Sink() override {
    ffmpeg_.reset();
    if (!scratch_.empty()) ::unlink(scratch_.c_str());
  }

 private:
  // A screen has ended: its picture goes at the millisecond it appeared, after the sound before
  // it. One that was replaced within the same millisecond was never seen, and goes only into
  // the picture the next one is drawn over. (The gloss strip under the canvas is not drawn:
  // the video has the gloss as subtitles.)
  void show(const Shown& s) override {
    const IndexImage screen = s.canvas.screen_image();
    draw(screen, intersect(s.changed, screen.whole()));
    if (s.until_ms > s.from_ms || s.last) {
      send_sound_until(s.from_ms);
      send_picture(s.from_ms);
    }
    // A gloss is one subtitle from its first screen to the first that says something else.
    if (subtitles_ && s.canvas.gloss() != gloss_) {
      send_subtitle_until(s.from_ms);
      gloss_ = s.canvas.gloss();
      gloss_from_ms_ = s.from_ms;
    }
    end_ms_ = s.until_ms;
  }

  // The last screen stays to the end of the sound (the title alone, a run whose clock never
  // moved, for as long as an animation holds its end), shown once more there so that the
  // pictures last as long as the sound; then ffmpeg finishes.
  void complete() override {
    if (end_ms_ == 0) end_ms_ = kEndHoldMs;
    send_sound_until(end_ms_);
    if (end_ms_ > picture_ms_) send_picture(end_ms_);
    send_subtitle_until(end_ms_);
    ffmpeg_->close_input(kStream);
    wait_for_ffmpeg();
    if (out_.ok() && subtitles_) subtitles_off();
    if (out_.ok()) copy_scratch();
  }

  void start(const std::string& ffmpeg, const std::string& target) {
    // The output named with the file protocol, so that no name can be taken for an option.
    const std::string output = "file:" + target;
    std::vector<std::string> args = {
        ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        // Nothing to find out about the input: its head says it all, and ffmpeg reading ahead
        // for more would wait for screens that have not come yet.
        "-probesize", "32", "-analyzeduration", "0", "-f", "matroska", "-i",
        "pipe:" + std::to_string(kInputFds[kStream]),
        // Each picture at its own millisecond, none added or dropped.
        "-fps_mode", "passthrough", "-video_track_timescale", "1000",
        // A flat screen of 16 colours that mostly stays as it is: text kept sharp (the still
        // picture tuning's light deblocking), a quality that keeps every screen over 40 dB of
        // the still picture's as ffmpeg decodes it and over 35 in a browser (whose smoothing of
        // the colours between dots costs the rest), a key frame every 1000 pictures (a seek
        // decodes from the one before). Four threads: more took longer and held more pictures.
        "-c:v", "libx264", "-threads", "4", "-preset", "superfast", "-tune", "stillimage", "-crf",
        "30", "-g", "1000", "-pix_fmt", "yuv420p", "-colorspace", "smpte170m", "-color_primaries",
        "bt709", "-color_trc", "bt709", "-color_range", "tv",
        // The speaker's square waves and clicks at 24 kbit/s (at 128 they took half the file),
        // by the fast coder (ffmpeg encodes the sound on its one main thread; the default coder
        // took a third of a second a minute more for a file a seventh smaller).
        "-c:a", "aac", "-aac_coder", "fast", "-b:a", "24k", "-movflags", "+faststart", "-f", "mp4"};
    // The gloss as MP4's own timed text, a track players leave off until asked.
    if (subtitles_)
      args.insert(args.end(), {"-map", "0", "-c:s", "mov_text", "-disposition:s:0", "0"});
    args.push_back(output);
    std::string why;
    ffmpeg_ = platform::cli::Child::spawn("ffmpeg", args, kInputFds, why);
    if (!ffmpeg_) return out_.fail(why);
    // A picture is megabytes: a larger pipe takes it in fewer writes (where the system allows).
    ::fcntl(ffmpeg_->input(kStream), F_SETPIPE_SZ, 1 << 20);
    send(MkvStream::head(width_, height_, platform::speaker::kSampleRate, subtitles_));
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

  // The gloss on view since gloss_from_ms_, until at_ms (none when it is "" or was never seen).
  void send_subtitle_until(std::uint64_t at_ms) {
    if (gloss_.empty() || at_ms <= gloss_from_ms_) return;
    send(stream_.subtitle(gloss_from_ms_, at_ms - gloss_from_ms_, gloss_));
  }

  void fail_errno(const char* what) { out_.fail(std::string(what) + ": " + std::strerror(errno)); }

  void send_picture(std::uint64_t at_ms) {
    send(stream_.block(MkvStream::kPictures, at_ms, frame_.size()));
    send({reinterpret_cast<const char*>(frame_.data()), frame_.size()});
    picture_ms_ = at_ms;
  }

  // The samples up to at_ms, a second's block at a time.
  void send_sound_until(std::uint64_t at_ms) {
    const std::uint64_t end = at_ms * platform::speaker::kSamplesPerMs;
    while (out_.ok() && pcm_.position() < end) {
      const std::uint64_t from_ms = pcm_.position() / platform::speaker::kSamplesPerMs;
      sound_.clear();
      pcm_.render(std::min(end, pcm_.position() + kAudioSlice), sound_);
      send(stream_.block(MkvStream::kSound, from_ms, sound_.size()));
      send({reinterpret_cast<const char*>(sound_.data()), sound_.size()});
    }
  }

  // Writes all of bytes into the pipe, reading what ffmpeg says meanwhile (it could stop to
  // wait for its standard error to be read).
  void send(std::string_view bytes) {
    while (out_.ok() && !bytes.empty()) {
      pollfd fds[2] = {{ffmpeg_->input(kStream), POLLOUT, 0}, {ffmpeg_->errors(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return fail_errno("waiting for ffmpeg");
      }
      if (fds[1].revents != 0) ffmpeg_->read_errors();
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return stopped();
      if (fds[0].revents & POLLOUT) {
        const ssize_t n = ::write(fds[0].fd, bytes.data(), bytes.size());
        if (n < 0 && errno != EAGAIN && errno != EINTR) return stopped();
        if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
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

  void subtitles_off() {
    const int fd = ::open(scratch_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return fail_errno("cannot open ffmpeg's scratch file");
    if (const std::string why = turn_off_subtitles(fd); !why.empty()) out_.fail(why);
    ::close(fd);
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
  bool subtitles_;
  int width_, height_;
  TonePcm pcm_;
  Yuv colours_[16];
  std::vector<std::uint8_t> frame_;  // the picture being shown: Y, then Cb, then Cr
  std::string scratch_;
  std::unique_ptr<platform::cli::CleanUpOnSignal> scratch_on_signal_;
  std::unique_ptr<platform::cli::Child> ffmpeg_;
  MkvStream stream_;
  std::vector<unsigned char> sound_;  // the block of samples being sent
  std::uint64_t picture_ms_ = 0;      // the time of the last picture sent
  std::uint64_t end_ms_ = 0;          // the clock at the end of the last screen handed
  std::string gloss_;                 // the subtitle under way
  std::uint64_t gloss_from_ms_ = 0;   // and when its first screen appeared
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

std::uint64_t mp4_memory(int scale) {
  const auto side = static_cast<std::uint64_t>(std::max(scale, kMp4MinScale));
  return kMp4FixedBytes + kMp4BytesPerPixel * vga::kWidth * vga::kHeight * side * side;
}

std::string mp4_scale_refusal(int scale, std::uint64_t memory_bytes) {
  if (mp4_memory(scale) <= memory_bytes) return {};
  const auto mib = [](std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; };
  std::string why = "--mp4 at --scale " + std::to_string(scale) + " needs about " +
                    mib(mp4_memory(scale)) + " for ffmpeg, more than the " + mib(memory_bytes) +
                    " this machine has; ";
  int largest = scale;
  while (largest > kMp4MinScale && mp4_memory(largest) > memory_bytes) --largest;
  if (mp4_memory(largest) > memory_bytes) return why + "no scale fits";
  return why + "--scale " + std::to_string(largest) + " is the largest that fits";
}

std::unique_ptr<FrameSink> open_mp4(const std::string& path, const SinkStart& start,
                                    std::string& why) {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0) {
    why = mp4_scale_refusal(start.scale,
                            static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page));
    if (!why.empty()) return nullptr;
  }
  const auto ffmpeg = find_ffmpeg();
  if (!ffmpeg) {
    why =
        "--mp4 needs ffmpeg (Debian's package ffmpeg), which is not installed; nothing was written";
    return nullptr;
  }
  return opened(std::make_unique<Mp4Sink>(path, start.scale, start.gloss, *ffmpeg, start.tones),
                why);
}

}  // namespace replay
