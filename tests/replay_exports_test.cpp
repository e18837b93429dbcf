// zmyrk-replay's moving pictures, video and cast, read back by other programs' decoders: the
// GIF by giflib, the WebP by libwebp's animation decoder, the video by ffprobe and ffmpeg, the
// cast played by asciinema into a tmux pane. The first and last pictures are the still
// pictures' (--png) of the title and the end screen, and the times add up to the game's clock.
// With --gloss, the pictures are the window's with its gloss strip (Pillow reads them), and the
// video's subtitles are the glosses of its screens (ffmpeg reads them out).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/live/strip.h"
#include "platform/script/key_script.h"
#include "platform/text/colours.h"
#include "platform/window/painter.h"
#include "replay/gloss.h"
#include "replay/mp4.h"
#include "replay/png.h"
#include "replay/replay.h"
#include "tests/replay_cli.h"

namespace {

using replay_cli::clock_of;
using replay_cli::have;
using replay_cli::Picture;
using replay_cli::read_png;
using replay_cli::replay;
using replay_cli::ScratchDir;
using replay_cli::slurp;

// The title for a second, then level 1 in play and a crash into the frame: ticks, the crash's
// quick flashes, a key wait. (A title left in the millisecond it appears is never shown.)
constexpr const char* kScript = "1000 a 5 9\n1300 right\n1400 up\n1800 left\n2000 down\n";
// The title screen, the first thing every run shows.
constexpr const char* kTitle = "";

std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

// The still picture of a script's end screen at a scale.
Picture still(const ScratchDir& dir, const std::string& script, int scale) {
  const std::string png = dir / "still.png";
  EXPECT_EQ(replay("--png " + quoted(png) + " --scale " + std::to_string(scale), script).status, 0);
  return read_png(png);
}

// A screen of a run and the clock it is presented at.
struct Moment {
  std::uint64_t at_ms = 0;
  screen::Buffer cells{};
  screen::vga::Cursor cursor{};
};

// Every screen a script's run presents, the last of each millisecond, as the replay plays it;
// one presented again adds nothing.
std::vector<Moment> moments(const std::string& script) {
  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  EXPECT_TRUE(platform::script::parse_key_script(script, keys, error)) << error;
  auto result = replay::prepare(std::move(keys));
  std::vector<Moment> shown;
  result.host->on_present = [&](const platform::ScreenView& view) {
    const Moment m{result.host->clock_ms(),
                   view.cells,
                   {view.cursor_visible, view.cursor_column, view.cursor_row}};
    if (!shown.empty() && shown.back().at_ms == m.at_ms) shown.pop_back();
    const bool same = !shown.empty() && shown.back().cells.bytes == m.cells.bytes &&
                      shown.back().cursor.visible == m.cursor.visible &&
                      shown.back().cursor.column == m.cursor.column &&
                      shown.back().cursor.row == m.cursor.row;
    if (!same) shown.push_back(m);
  };
  replay::play(result);
  return shown;
}

// How many pixels of an RGB picture differ from the still one (all of them when the sizes do).
long differing(const std::vector<std::uint8_t>& rgb, const Picture& want, int tolerance = 0) {
  if (rgb.size() != want.rgb.size()) return static_cast<long>(want.rgb.size() / 3) + 1;
  long n = 0;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(int{rgb[i + c]} - int{want.rgb[i + c]}) > tolerance) {
        ++n;
        break;
      }
  return n;
}

// What a command prints on its standard output.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

TEST(ReplayGif, GiflibShowsTheTitleFirstAndTheEndScreenLastWithDelaysOnTheClock) {
  ScratchDir dir;
  // The game, at two scales; a wait at the difficulty prompt longer than one GIF delay holds
  // (655.35 s), which takes more frames; and the title alone, at clock 0, held 3 s.
  const struct {
    const char* script;
    int scale;
  } cases[] = {{kScript, 1}, {kScript, 2}, {"1000 a\n701000 5\n", 1}, {kTitle, 1}};
  for (const auto& [script, scale] : cases) {
    const std::string gif = dir / "run.gif";
    const auto o = replay("--gif " + quoted(gif) + " --scale " + std::to_string(scale), script);
    ASSERT_EQ(o.status, 0) << o.err;
    int error = 0;
    GifFileType* file = DGifOpenFileName(gif.c_str(), &error);
    ASSERT_NE(file, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
    ASSERT_EQ(file->SWidth, 720 * scale);
    ASSERT_EQ(file->SHeight, 400 * scale);
    ASSERT_GT(file->ImageCount, script == kTitle ? 0 : 2);
    const ColorMapObject* map = file->SColorMap;
    ASSERT_NE(map, nullptr);
    // Each frame drawn over the ones before, as a player does: transparent pixels stay.
    std::vector<std::uint8_t> canvas(std::size_t{720} * 400 * 3 * scale * scale);
    long total_cs = 0;
    for (int i = 0; i < file->ImageCount; ++i) {
      const SavedImage& image = file->SavedImages[i];
      GraphicsControlBlock gcb{};
      ASSERT_EQ(DGifSavedExtensionToGCB(file, i, &gcb), GIF_OK);
      EXPECT_GE(gcb.DelayTime, 2) << "frame " << i << ": players stretch shorter delays";
      total_cs += gcb.DelayTime;
      const GifImageDesc& d = image.ImageDesc;
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
          const int index = image.RasterBits[y * d.Width + x];
          if (index == gcb.TransparentColor) continue;
          const GifColorType c = map->Colors[index];
          const std::size_t at = ((std::size_t{720} * scale) * (d.Top + y) + d.Left + x) * 3;
          canvas[at] = c.Red, canvas[at + 1] = c.Green, canvas[at + 2] = c.Blue;
        }
      if (i == 0) {
        EXPECT_EQ(differing(canvas, still(dir, kTitle, scale)), 0) << "the first frame, " << scale;
      }
    }
    EXPECT_EQ(differing(canvas, still(dir, script, scale)), 0) << "the last frame, " << scale;
    // Every frame starts at its rounded millisecond: the delays end at the clock, rounded, plus
    // the hold of the end screen.
    EXPECT_EQ(total_cs, static_cast<long>((clock_of(o.out) + 5) / 10 + 300));
    DGifCloseFile(file, &error);
  }
}

// The moments (ms) the pixel (x, y) of a GIF changes colour, drawn frame over frame as a
// player does.
std::vector<long> gif_changes(const std::string& path, int x, int y) {
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(file, nullptr) << GifErrorString(error);
  if (file == nullptr) return {};
  EXPECT_EQ(DGifSlurp(file), GIF_OK) << GifErrorString(file->Error);
  std::vector<long> changes;
  long at_cs = 0;
  int shown = -1;
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(file, i, &gcb);
    const GifImageDesc& d = image.ImageDesc;
    if (x >= d.Left && x < d.Left + d.Width && y >= d.Top && y < d.Top + d.Height) {
      const int index = image.RasterBits[(y - d.Top) * d.Width + (x - d.Left)];
      if (index != gcb.TransparentColor) {
        const GifColorType c = file->SColorMap->Colors[index];
        const int colour = (c.Red << 16) | (c.Green << 8) | c.Blue;
        if (shown >= 0 && colour != shown) changes.push_back(at_cs * 10);
        shown = colour;
      }
    }
    at_cs += gcb.DelayTime;
  }
  DGifCloseFile(file, &error);
  return changes;
}

TEST(ReplayAnimations, CalmTheVictoryChangesColourAtMostThreeTimesASecond) {
  ScratchDir dir;
  const std::string victory = std::string(ZMYRK_PICTURES) + "/victory.keys";
  const std::string fast = dir / "fast.gif", calm = dir / "calm.gif";
  ASSERT_EQ(replay("--gif " + quoted(fast) + " " + quoted(victory)).status, 0);
  const auto o = replay("--calm --gif " + quoted(calm) + " " + quoted(victory));
  ASSERT_EQ(o.status, 0) << o.err;
  // A cell of the box's title row: its background, once the box is up (the last minutes).
  const auto in_victory = [](std::vector<long> all) {
    std::erase_if(all, [](long ms) { return ms < 364000; });
    return all;
  };
  const std::vector<long> as_drawn = in_victory(gif_changes(fast, 34 * 9, 16 * 10 + 1));
  const std::vector<long> calmed = in_victory(gif_changes(calm, 34 * 9, 16 * 10 + 1));
  EXPECT_GT(as_drawn.size(), 100u);
  ASSERT_GT(calmed.size(), 3u);
  // Each colour held 334 ms, less what the GIF's own timing takes (a frame starts on its
  // hundredth, and a screen shown less than 20 ms gives way to the next).
  for (std::size_t i = 1; i < calmed.size(); ++i)
    EXPECT_GE(calmed[i] - calmed[i - 1], 334 - 30) << "change " << i;
  // The end screen is the game's, calm or not.
  EXPECT_EQ(replay("--calm --txt /dev/stdout " + quoted(victory)).status, 2);
  const std::string a = dir / "a.png", b = dir / "b.png";
  ASSERT_EQ(replay("--png " + quoted(a) + " " + quoted(victory)).status, 0);
  ASSERT_EQ(replay("--calm --gif /dev/null --png " + quoted(b) + " " + quoted(victory)).status, 0);
  EXPECT_EQ(slurp(a), slurp(b));
}

// A picture of an animation, shown from start_ms until end_ms.
struct DecodedFrame {
  std::uint64_t start_ms = 0, end_ms = 0;
  std::vector<std::uint8_t> rgb;
};

// The frames as libwebp's animation decoder composes them; its canvas, loop count and frame
// count checked on the way.
std::vector<DecodedFrame> libwebp_frames(const std::string& bytes, int scale) {
  std::vector<DecodedFrame> frames;
  const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return frames;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) return frames;
  WebPAnimInfo info{};
  EXPECT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
  EXPECT_EQ(info.canvas_width, 720u * scale);
  EXPECT_EQ(info.canvas_height, 400u * scale);
  EXPECT_EQ(info.loop_count, 0u);
  int end_ms = 0;
  std::uint8_t* rgba = nullptr;
  while (WebPAnimDecoderHasMoreFrames(decoder) && WebPAnimDecoderGetNext(decoder, &rgba, &end_ms)) {
    DecodedFrame f;
    f.start_ms = frames.empty() ? 0 : frames.back().end_ms;
    f.end_ms = static_cast<std::uint64_t>(end_ms);
    f.rgb.resize(std::size_t{info.canvas_width} * info.canvas_height * 3);
    for (std::size_t p = 0; p < f.rgb.size() / 3; ++p)
      for (std::size_t c = 0; c < 3; ++c) f.rgb[p * 3 + c] = rgba[p * 4 + c];
    frames.push_back(std::move(f));
  }
  EXPECT_EQ(frames.size(), info.frame_count);
  WebPAnimDecoderDelete(decoder);
  return frames;
}

// Debian's Python with Pillow (python3-pil), or nothing.
const char* pillow_python() {
  static const bool found =
      std::system("/usr/bin/python3 -c 'import PIL.WebPImagePlugin' >/dev/null 2>&1") == 0;
  return found ? "/usr/bin/python3" : nullptr;
}

// The frames as Pillow decodes them: each frame's RGB bytes into a file of the scratch
// directory's pillow/, its duration a line of the output.
std::vector<DecodedFrame> pillow_frames(const ScratchDir& dir, const std::string& webp) {
  std::filesystem::create_directories(dir.path / "pillow");
  const std::string program =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "for i in range(im.n_frames):\n"
      "    im.seek(i)\n    im.load()\n"
      "    open(sys.argv[2] + \"/\" + str(i) + \".rgb\", "
      "\"wb\").write(im.convert(\"RGB\").tobytes())\n"
      "    print(im.info[\"duration\"])\n";
  const std::string durations = output_of(std::string(pillow_python()) + " -c " + quoted(program) +
                                          " " + quoted(webp) + " " + quoted(dir / "pillow"));
  std::vector<DecodedFrame> frames;
  std::uint64_t at = 0;
  std::size_t from = 0;
  for (std::size_t end; (end = durations.find('\n', from)) != std::string::npos; from = end + 1) {
    DecodedFrame f;
    f.start_ms = at;
    f.end_ms = at += std::stoull(durations.substr(from, end - from));
    const std::string bytes = slurp(dir / ("pillow/" + std::to_string(frames.size()) + ".rgb"));
    f.rgb.assign(bytes.begin(), bytes.end());
    frames.push_back(std::move(f));
  }
  return frames;
}

// What the window shows of a moment's screen with --gloss, at a scale: its painter (with the
// row it keeps for the strip) fed by the display zmyrk puts before it to keep the strip's gloss
// line to the screen; as RGB.
class GlossedWindow final : public platform::live::Display {
 public:
  void present(const platform::ScreenView& view) override {
    painter_.set_view(view);
    painter_.set_strip(strip_.layout(1));
  }
  static std::vector<std::uint8_t> rgb(const Moment& m, int scale) {
    GlossedWindow window;
    window.strip_.reserve(platform::live::StripLine::kGloss);
    platform::live::StripFollowsScreen glossed(window, window.strip_,
                                               platform::live::StripLine::kGloss, replay::gloss);
    glossed.present({m.cells, m.cursor.column, m.cursor.row, m.cursor.visible});
    const int width = 720 * scale, height = 416 * scale;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    platform::window::Target target{pixels.data(), width * 4, width, height, {}};
    std::copy(screen::vga::palette().begin(), screen::vga::palette().end(), target.colours.begin());
    std::vector<platform::window::Rect> drawn;
    window.painter_.paint(screen::vga::Phase{}, target, drawn);
    std::vector<std::uint8_t> out;
    for (const std::uint32_t p : pixels)
      out.insert(out.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p)});
    return out;
  }

 private:
  platform::live::Strip strip_;
  platform::window::Painter painter_{false, 1};
};

// Each screen of a script's run from the clock it is presented at (the last of its
// millisecond) to the next, as --png draws it (with --gloss: as the window shows it with its
// strip), against every decoded frame that shows part of that time; the frames end 3 s after
// the clock.
void expect_frames_are_the_screens(const std::vector<DecodedFrame>& frames,
                                   const std::vector<Moment>& moments, std::uint64_t clock,
                                   const ScratchDir& dir, int scale, const std::string& what,
                                   bool gloss = false) {
  ASSERT_FALSE(frames.empty()) << what;
  EXPECT_EQ(frames.front().start_ms, 0u) << what;
  EXPECT_EQ(frames.back().end_ms, clock + 3000) << what;
  for (std::size_t m = 0; m < moments.size(); ++m) {
    const std::uint64_t from = m == 0 ? 0 : moments[m].at_ms;
    const std::uint64_t until = m + 1 < moments.size() ? moments[m + 1].at_ms : clock + 3000;
    const std::string png = dir / "moment.png";
    ASSERT_EQ(replay::write_screen_png(png, moments[m].cells, moments[m].cursor, scale), "");
    Picture want = read_png(png);
    if (gloss) want.rgb = GlossedWindow::rgb(moments[m], scale);
    int seen = 0;
    for (const DecodedFrame& f : frames) {
      if (f.end_ms <= from || f.start_ms >= until) continue;
      ++seen;
      EXPECT_EQ(differing(f.rgb, want), 0)
          << what << ": the frame of " << f.start_ms << " to " << f.end_ms
          << " ms, not the screen of " << moments[m].at_ms << " ms";
    }
    EXPECT_GT(seen, 0) << what << ": no frame shows the screen of " << moments[m].at_ms << " ms";
  }
}

TEST(ReplayWebp, EveryFrameThroughLibwebpAndPillowIsTheScreenOfItsMoments) {
  ScratchDir dir;
  const struct {
    const char* what;
    const char* script;
    int scale;
  } cases[] = {
      {"a game", kScript, 1},
      {"a game at scale 2", kScript, 2},
      // Longer than a frame can last (4 h 39 min): the hold takes more frames.
      {"a night at the difficulty prompt", "1000 a\n40000000 5\n", 1},
      {"the title alone, at clock 0", kTitle, 1},
  };
  for (const auto& c : cases) {
    const std::string webp = dir / "run.webp";
    const auto o =
        replay("--webp " + quoted(webp) + " --scale " + std::to_string(c.scale), c.script);
    ASSERT_EQ(o.status, 0) << c.what << ": " << o.err;
    const std::uint64_t clock = clock_of(o.out);
    const std::vector<Moment> shown = moments(c.script);
    const auto frames = libwebp_frames(slurp(webp), c.scale);
    expect_frames_are_the_screens(frames, shown, clock, dir, c.scale,
                                  std::string(c.what) + ", libwebp");
    if (std::string(c.script) == kScript) {
      EXPECT_GT(frames.size(), 2u);
    }
    if (have("webpinfo")) {
      EXPECT_EQ(std::system(("webpinfo -quiet " + quoted(webp)).c_str()), 0) << c.what;
    }
    if (!pillow_python()) continue;
    expect_frames_are_the_screens(pillow_frames(dir, webp), shown, clock, dir, c.scale,
                                  std::string(c.what) + ", Pillow");
  }
  if (!pillow_python()) GTEST_SKIP() << "Debian's python3-pil is not installed: libwebp alone";
}

// --gloss: the animations and the still picture are the window's picture with its strip under
// it, screen by screen; the WebP's frames each at their screens' moments, the GIF's (on its
// hundredths, screens under 20 ms left out) each one of the screens.
TEST(ReplayGloss, ThePicturesAreTheWindowsWithItsGlossStrip) {
  if (!pillow_python()) GTEST_SKIP() << "Debian's python3-pil is not installed";
  ScratchDir dir;
  const std::vector<Moment> shown = moments(kScript);
  std::set<std::string> glosses;
  for (const Moment& m : shown) glosses.insert(replay::gloss(m.cells));
  ASSERT_GE(glosses.size(), 5u) << "the title, both questions, a level, a crash";
  const std::string webp = dir / "run.webp", gif = dir / "run.gif", png = dir / "end.png";
  for (const int scale : {1, 2}) {
    const std::string what = " at scale " + std::to_string(scale);
    const auto o = replay("--gloss --scale " + std::to_string(scale) + " --webp " + quoted(webp) +
                              " --gif " + quoted(gif) + " --png " + quoted(png),
                          kScript);
    ASSERT_EQ(o.status, 0) << o.err;
    expect_frames_are_the_screens(pillow_frames(dir, webp), shown, clock_of(o.out), dir, scale,
                                  "the WebP" + what, true);
    std::vector<std::vector<std::uint8_t>> screens;
    for (const Moment& m : shown) screens.push_back(GlossedWindow::rgb(m, scale));
    const auto frames = pillow_frames(dir, gif);
    ASSERT_GT(frames.size(), 2u);
    for (const DecodedFrame& f : frames)
      EXPECT_NE(std::find(screens.begin(), screens.end(), f.rgb), screens.end())
          << "the GIF" << what << ": the frame at " << f.start_ms << " ms is no screen's";
    EXPECT_EQ(frames.back().rgb, screens.back()) << "the GIF" << what;
    const Picture still = read_png(png);
    EXPECT_EQ(still.height, 416 * scale);
    EXPECT_EQ(still.rgb, screens.back()) << "the PNG" << what;
  }
  // Only the pictures, the video and the cast take the gloss.
  const auto o = replay("--gloss --txt " + quoted(dir / "end.txt") + " --wav " +
                            quoted(dir / "run.wav") + " --svg " + quoted(dir / "end.svg"),
                        kScript);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err,
            "zmyrk-replay: --gloss is for the pictures, the video and the cast (--png or --gif or "
            "--webp or --mp4 or --cast); there is none\n");
}

TEST(ReplayAnimations, AFileThatCannotBeWrittenIsOneLineAndNothingIsLeft) {
  ScratchDir dir;
  for (const char* option : {"--gif", "--webp", "--cast", "--mp4"}) {
    const auto o = replay(std::string(option) + " " + quoted(dir / "missing/run"), kScript);
    EXPECT_EQ(o.status, 2) << option;
    EXPECT_TRUE(o.out.empty()) << option;
    EXPECT_NE(o.err.find("cannot write " + (dir / "missing/run")), std::string::npos)
        << option << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  EXPECT_TRUE(dir.names().empty());
  // --scale enlarges the cast nothing: alone with it, it is refused.
  EXPECT_EQ(replay("--cast " + quoted(dir / "c") + " --scale 2", kScript).status, 2);
}

// (The other formats are held to the same in replay_cli_test; ffmpeg writes a scratch file.)
TEST(ReplayMp4, TheVideoGoesThroughALinkAndIntoADevice) {
  if (!have("ffmpeg")) GTEST_SKIP() << "no ffmpeg (Debian's package ffmpeg)";
  ScratchDir dir;
  std::ofstream(dir / "target") << "old";
  std::filesystem::create_symlink(dir.path / "target", dir.path / "link");
  auto o = replay("--mp4 " + quoted(dir / "link"), kScript);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "link"));
  EXPECT_GT(std::filesystem::file_size(dir.path / "target"), 1000u);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"link", "target"}));
  o = replay("--mp4 /dev/full", kScript);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "zmyrk-replay: cannot write /dev/full: No space left on device\n");
}

// The video of a script, read back by ffprobe and ffmpeg (skipped without them).
class ReplayMp4Video : public testing::Test {
 protected:
  void SetUp() override {
    if (!have("ffmpeg") || !have("ffprobe")) GTEST_SKIP() << "no ffmpeg (Debian's package ffmpeg)";
  }
  // zmyrk-replay --mp4 of the script into mp4.
  void make(const std::string& script) {
    o = replay("--mp4 " + quoted(mp4), script);
    ASSERT_EQ(o.status, 0) << o.err;
  }
  ScratchDir dir;
  const std::string mp4 = dir / "run.mp4";
  replay_cli::Outcome o;
};

TEST_F(ReplayMp4Video, FfprobeFindsTheVideoAndTheSoundOfTheWholeRun) {
  ASSERT_NO_FATAL_FAILURE(make(kScript));
  EXPECT_EQ(dir.names(), std::set<std::string>{"run.mp4"});
  const std::string streams = output_of(
      "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,"
      "pix_fmt,r_frame_rate,sample_rate,duration -of default=nw=1 " +
      quoted(mp4));
  for (const char* want : {"codec_name=h264", "width=1440", "height=800", "pix_fmt=yuv420p",
                           "codec_name=aac", "sample_rate=48000"})
    EXPECT_NE(streams.find(want), std::string::npos) << want << " in\n" << streams;
  // The sound lasts the clock exactly, and so do the pictures (the last one shown at the end).
  const double clock = static_cast<double>(clock_of(o.out)) / 1000;
  std::vector<double> durations;
  for (auto at = streams.find("duration="); at != std::string::npos;
       at = streams.find("duration=", at + 1))
    durations.push_back(std::stod(streams.substr(at + 9)));
  ASSERT_EQ(durations.size(), 2u) << streams;
  EXPECT_NEAR(durations[0], clock, 0.0015);
  EXPECT_NEAR(durations[1], clock, 0.0015);
}

// A desktop player plays the video to its end with no complaint (ffplay: no window, no sound
// device; it plays in real time, so the run is a short one).
TEST_F(ReplayMp4Video, APlayerPlaysItToItsEnd) {
  if (!have("ffplay")) GTEST_SKIP() << "no ffplay (Debian's package ffmpeg)";
  ASSERT_NO_FATAL_FAILURE(make(kScript));
  const std::string said = output_of(
      "SDL_AUDIODRIVER=dummy timeout 60 ffplay -autoexit -nodisp -nostats "
      "-loglevel error " +
      quoted(mp4) + " 2>&1; echo status $?");
  EXPECT_EQ(said, "status 0\n");
}

// The still picture (--png at scale 2) of a moment of the run, as RGB.
std::vector<std::uint8_t> still_of(const ScratchDir& dir, const Moment& m) {
  const std::string png = dir / "moment.png";
  EXPECT_EQ(replay::write_screen_png(png, m.cells, m.cursor, 2), "");
  return read_png(png).rgb;
}

// The peak signal-to-noise ratio of a picture against another of the same size, in dB.
double psnr(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
  if (got.size() != want.size() || want.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const double d = static_cast<double>(got[i]) - static_cast<double>(want[i]);
    squares += d * d;
  }
  const double mse = squares / static_cast<double>(want.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The picture a player shows at t seconds: the last frame ffmpeg decodes before t (the one
// whose time on view has begun; a seek of ffmpeg's own starts at the first frame after it).
std::vector<std::uint8_t> frame_at(const std::string& mp4, double t) {
  const std::string raw =
      output_of("ffmpeg -v error -i " + quoted(mp4) + " -t " + std::to_string(t) +
                " -fps_mode passthrough -enc_time_base -1 -f rawvideo -pix_fmt rgb24 -");
  constexpr std::size_t kFrame = std::size_t{1440} * 800 * 3;
  if (raw.size() < kFrame) return {};
  return {raw.end() - kFrame, raw.end()};
}

// A picture only when the screen changes, at its own millisecond: whichever moment a player
// seeks to, it shows the screen the replay shows then, and the last one to the end of the sound.
TEST_F(ReplayMp4Video, EveryMomentShowsTheReplaysScreenThen) {
  ASSERT_NO_FATAL_FAILURE(make(kScript));
  const auto shown = moments(kScript);
  ASSERT_GT(shown.size(), 10u);
  const auto end_ms = clock_of(o.out);
  // A picture for every screen that stayed a millisecond or more, and the last one again at the
  // end, each at its own millisecond in a time base of 1/1000.
  const std::string probe = "ffprobe -v error -select_streams v -of csv=p=0 " + quoted(mp4);
  EXPECT_EQ(output_of(probe + " -show_entries stream=time_base"), "1/1000\n");
  std::set<std::uint64_t> pts, want{end_ms};
  const std::string frames = output_of(probe + " -show_entries packet=pts");
  for (std::size_t at = 0; at < frames.size(); at = frames.find('\n', at) + 1)
    pts.insert(std::stoull(frames.substr(at)));
  for (const Moment& m : shown) want.insert(m.at_ms);
  EXPECT_EQ(pts, want);
  // Mid-way through screens across the run (the title, ticks, the crash's flashes, the end).
  for (std::size_t i = 0; i < shown.size(); i += shown.size() / 8) {
    const std::uint64_t until = i + 1 < shown.size() ? shown[i + 1].at_ms : end_ms;
    if (until - shown[i].at_ms < 30) continue;  // too short to seek to
    const double t = static_cast<double>(shown[i].at_ms + until) / 2000;
    EXPECT_GE(psnr(frame_at(mp4, t), still_of(dir, shown[i])), 35) << "at " << t << " s";
  }
  EXPECT_GE(
      psnr(frame_at(mp4, static_cast<double>(end_ms) / 1000 - 0.01), still_of(dir, shown.back())),
      35)
      << "the end screen";
}

// A subtitle of a run's video: on view from..until ms.
struct Cue {
  std::uint64_t from = 0, until = 0;
  std::string text;
  friend bool operator==(const Cue&, const Cue&) = default;
};
std::ostream& operator<<(std::ostream& out, const Cue& c) {
  return out << c.from << "-" << c.until << " " << c.text;
}

// The cues of an SRT file.
std::vector<Cue> srt_cues(const std::string& srt) {
  std::vector<Cue> cues;
  const auto ms = [](const std::string& t) {  // HH:MM:SS,mmm
    return ((std::stoull(t.substr(0, 2)) * 60 + std::stoull(t.substr(3, 2))) * 60 +
            std::stoull(t.substr(6, 2))) *
               1000 +
           std::stoull(t.substr(9, 3));
  };
  std::istringstream in(srt);
  for (std::string line; std::getline(in, line);) {
    const auto arrow = line.find(" --> ");
    if (arrow == std::string::npos) continue;
    Cue c{ms(line.substr(0, arrow)), ms(line.substr(arrow + 5)), {}};
    for (std::string text; std::getline(in, text) && !text.empty();)
      c.text += (c.text.empty() ? "" : "\n") + text;
    cues.push_back(c);
  }
  return cues;
}

// --gloss with --mp4: a subtitle track that players leave off, each gloss from the first of
// its screens to the first that says something else; the pictures are as without the gloss.
TEST_F(ReplayMp4Video, TheGlossIsASubtitleTrackLeftOffUntilAsked) {
  // The game, and 44 s of a snake going round in a square, eating nothing: one gloss over
  // hundreds of pictures, its subtitle sent once it ends, far behind them.
  constexpr const char* kTurns[] = {"down", "left", "up", "right"};
  std::string round = "1000 a 1 1\n";
  for (int i = 0, at = 1500; at < 45000; ++i, at += 600)
    round += std::to_string(at) + " " + kTurns[i % 4] + "\n";
  for (const std::string& script : {std::string(kScript), round}) {
    o = replay("--gloss --mp4 " + quoted(mp4), script);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(output_of("ffprobe -v error -show_entries "
                        "stream=codec_name:stream_disposition=default -of csv=p=0 " +
                        quoted(mp4)),
              "h264,1\naac,1\nmov_text,0\n");
    const auto shown = moments(script);
    const std::uint64_t end_ms = clock_of(o.out);
    std::vector<Cue> want;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const std::string text = replay::gloss(shown[i].cells);
      const std::uint64_t until = i + 1 < shown.size() ? shown[i + 1].at_ms : end_ms;
      if (!want.empty() && want.back().text == text && want.back().until == shown[i].at_ms)
        want.back().until = until;
      else if (!text.empty())
        want.push_back({shown[i].at_ms, until, text});
    }
    ASSERT_GE(want.size(), 5u);
    EXPECT_EQ(srt_cues(output_of("ffmpeg -v error -i " + quoted(mp4) + " -map 0:s -f srt -")),
              want);
    EXPECT_GE(
        psnr(frame_at(mp4, static_cast<double>(end_ms) / 1000 - 0.01), still_of(dir, shown.back())),
        35)
        << "the end screen, with no strip";
  }
}

// ffmpeg's memory grows with the picture's pixels: a scale past the machine's is refused with
// the largest that fits.
TEST(ReplayMp4, AScaleWhoseEncoderWouldNotFitInMemoryIsRefusedWithTheLargestThatDoes) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  EXPECT_EQ(replay::mp4_memory(1), replay::mp4_memory(2));  // never below twice the size
  EXPECT_LT(replay::mp4_memory(8), 2 * kGiB);
  EXPECT_EQ(replay::mp4_scale_refusal(8, 24 * kGiB), "");
  EXPECT_EQ(replay::mp4_scale_refusal(2, replay::mp4_memory(2)), "");
  const std::string why = replay::mp4_scale_refusal(8, kGiB);
  EXPECT_TRUE(why.starts_with("--mp4 at --scale 8 needs about ")) << why;
  EXPECT_TRUE(why.ends_with("the 1024 MiB this machine has; --scale 5 is the largest that fits"))
      << why;
  EXPECT_GT(replay::mp4_memory(6), kGiB);
  EXPECT_LE(replay::mp4_memory(5), kGiB);
  EXPECT_TRUE(replay::mp4_scale_refusal(3, 64 << 20).ends_with("; no scale fits"));
}

// The title alone (the script has no key): one screen, held 3 s as the animations hold their
// end, with as much silence.
TEST_F(ReplayMp4Video, ARunWhoseClockNeverMovedHoldsItsScreen) {
  ASSERT_NO_FATAL_FAILURE(make(kTitle));
  ASSERT_EQ(clock_of(o.out), 0u);
  const std::string streams = output_of(
      "ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 " + quoted(mp4));
  EXPECT_EQ(streams, "video,3.001000\naudio,3.000000\n");
  EXPECT_GE(psnr(frame_at(mp4, 1.5), still_of(dir, moments(kTitle).back())), 35);
}

TEST(ReplayMp4, WithoutAWorkingFfmpegItSaysSoAndMakesNothing) {
  ScratchDir dir;
  // An ffmpeg that fails at once, as one without the encoder would.
  std::filesystem::create_directories(dir.path / "bin");
  std::ofstream(dir / "bin/ffmpeg") << "#!/bin/sh\necho 'Unknown encoder libx264' >&2\nexit 1\n";
  std::filesystem::permissions(dir.path / "bin/ffmpeg", std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::string args = "--mp4 " + quoted(dir / "run.mp4") + " --gif " + quoted(dir / "run.gif");
  // Without ffmpeg nothing is begun; when it fails, nothing is left of the video, nor of the
  // GIF that was complete: the outputs are made all or none.
  const struct {
    std::string path, message;
    std::set<std::string> left;
  } cases[] = {{dir / "none", "needs ffmpeg", {"bin"}},
               {dir / "bin", "ffmpeg failed (status 1): Unknown encoder libx264", {"bin"}}};
  for (const auto& c : cases) {
    ::setenv("PATH", c.path.c_str(), 1);
    const auto o = replay(args, kScript);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(o.status, 2) << c.path;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(dir.names(), c.left) << c.path;
  }
}

// A tmux pane's cells as capture-pane -e shows them: the character, and the colour indices the
// SGR sequences before it set (-1: the terminal's default).
struct PaneCell {
  std::string glyph;
  int foreground = -1, background = -1;
};
std::vector<std::vector<PaneCell>> parse_pane(const std::string& text) {
  std::vector<std::vector<PaneCell>> rows(1);
  int fg = -1, bg = -1;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      const auto end = text.find('m', i);
      std::vector<int> params;
      for (std::size_t p = i + 2; p < end;) {
        const auto semi = std::min(text.find(';', p), end);
        params.push_back(semi > p ? std::stoi(text.substr(p, semi - p)) : 0);
        p = semi + 1;
      }
      if (params.empty()) params.push_back(0);
      for (std::size_t k = 0; k < params.size(); ++k) {
        const int v = params[k];
        if (v == 0) fg = bg = -1;
        if (v >= 30 && v <= 37) fg = v - 30;
        if (v >= 90 && v <= 97) fg = v - 90 + 8;
        if (v == 39) fg = -1;
        if (v >= 40 && v <= 47) bg = v - 40;
        if (v >= 100 && v <= 107) bg = v - 100 + 8;
        if (v == 49) bg = -1;
        if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
          (v == 38 ? fg : bg) = params[k + 2];
          k += 2;
        }
      }
      i = end + 1;
    } else {
      std::size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      rows.back().push_back({text.substr(i, n), fg, bg});
      i += n;
    }
  }
  return rows;
}

int hex_byte(const std::string& json, const char* key, int row, int column) {
  auto at = json.find(std::string("\"") + key + "\": [");
  for (int r = 0; r <= row; ++r) at = json.find('"', json.find('\n', at) + 1);
  return std::stoi(json.substr(at + 1 + column * 2, 2), nullptr, 16);
}

// The characters of a pane's first rows, a line a row.
std::string pane_text(const std::vector<std::vector<PaneCell>>& pane, std::size_t rows) {
  std::string text;
  for (std::size_t row = 0; row < rows && row < pane.size(); ++row) {
    for (const PaneCell& c : pane[row]) text += c.glyph;
    text += "\n";
  }
  return text;
}

// A cast played by asciinema into a tmux pane of 80 x rows: the pane's cells once its text is
// want_text (rows without their trailing blanks, which capture-pane leaves out), or after 20 s.
std::vector<std::vector<PaneCell>> played_in_tmux(const std::string& cast, int rows,
                                                  const std::string& want_text) {
  const std::string socket = "zmyrk-cast-" + std::to_string(::getpid());
  const std::string tmux = "tmux -L " + socket + " -f /dev/null ";
  EXPECT_EQ(std::system((tmux + "new-session -d -x 80 -y " + std::to_string(rows) + " " +
                         quoted("TERM=xterm-256color asciinema cat " + cast + "; sleep 120"))
                            .c_str()),
            0);
  const auto trimmed = [](const std::string& screen) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = screen.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string line = screen.substr(start, nl - start);
      line.erase(line.find_last_not_of(' ') + 1);
      out += line + "\n";
    }
    return out;
  };
  for (int tries = 0; tries < 200; ++tries) {
    if (trimmed(output_of(tmux + "capture-pane -p -t 0")) == trimmed(want_text)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto pane = parse_pane(output_of(tmux + "capture-pane -p -e -N -t 0"));
  std::system((tmux + "kill-server").c_str());
  return pane;
}

// A cast and the end screen as text, to be played in tmux (skipped without asciinema or tmux).
class ReplayCast : public testing::Test {
 protected:
  void SetUp() override {
    if (!have("asciinema") || !have("tmux")) GTEST_SKIP() << "no asciinema or tmux";
  }
  ScratchDir dir;
  const std::string cast = dir / "run.cast", text = dir / "end.txt";
};

TEST_F(ReplayCast, AsciinemaPlaysItIntoTmuxEndingOnTheEndScreenInItsColours) {
  const auto o = replay("--time 1234 --cast " + quoted(cast) + " --txt " + quoted(text), kScript);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string file = slurp(cast);
  const std::string header = file.substr(0, file.find('\n'));
  for (const char* want :
       {"\"version\": 2", "\"width\": 80", "\"height\": 25", "\"timestamp\": 1234",
        // the VGA colours in the terminal's order: 1 red, 4 blue, 3 brown
        "\"palette\": \"#000000:#aa0000:#00aa00:#aa5500:#0000aa:#aa00aa:#00aaaa:#aaaaaa:"
        "#555555:#ff5555:#55ff55:#ffff55:#5555ff:#ff55ff:#55ffff:#ffffff\""})
    EXPECT_NE(header.find(want), std::string::npos) << want << " in " << header;
  EXPECT_NE(file.find("\\u001b[?25l"), std::string::npos) << "the cursor hidden";
  EXPECT_EQ(file.find("\\u001b[?25h"), std::string::npos) << "and never shown";
  EXPECT_EQ(file.find("38;5;"), std::string::npos) << "only the 16 indexed colours";
  EXPECT_EQ(file.find("\\u001b[1m"), std::string::npos) << "no bold";

  const std::string want_text = slurp(text);
  const auto pane = played_in_tmux(cast, 25, want_text);
  ASSERT_GE(pane.size(), 25u);
  int wrong = 0;
  for (int row = 0; row < 25; ++row) {
    ASSERT_EQ(pane[row].size(), 80u) << "row " << row;
    for (int column = 0; column < 80; ++column) {
      const int attribute = hex_byte(o.out, "attrs", row, column);
      const PaneCell& cell = pane[row][column];
      const auto colour = [](int game) {
        return platform::text::terminal_colour(game, platform::text::ColourDepth::kSixteen);
      };
      const bool blank = cell.glyph == " ";
      if ((cell.background != colour((attribute >> 4) & 7) ||
           (!blank && cell.foreground != colour(attribute & 15))) &&
          ++wrong <= 3)
        ADD_FAILURE() << "cell " << column << "," << row << " '" << cell.glyph << "' shows "
                      << cell.foreground << " on " << cell.background << ", attribute " << std::hex
                      << attribute;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pane_text(pane, 25), want_text) << "every character of the end screen";
}

// --gloss --cast: a 26th row under the screen with the gloss, as zmyrk --gloss draws it in a
// terminal of 26 rows (centred, grey on black); the screen above it as without.
TEST_F(ReplayCast, WithTheGlossTheRowUnderTheScreenHasIt) {
  const auto o = replay("--gloss --cast " + quoted(cast) + " --txt " + quoted(text), kScript);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(slurp(cast).find("\"height\": 26"), std::string::npos);
  const std::string gloss = replay::gloss(moments(kScript).back().cells);
  ASSERT_FALSE(gloss.empty());
  std::string row = std::string((80 - gloss.size()) / 2, ' ') + gloss;
  row.resize(80, ' ');
  const std::string want_text = slurp(text) + row + "\n";
  const auto pane = played_in_tmux(cast, 26, want_text);
  ASSERT_GE(pane.size(), 26u);
  EXPECT_EQ(pane_text(pane, 26), want_text);
  for (const PaneCell& c : pane[25]) {
    if (c.glyph == " ") continue;
    EXPECT_EQ(c.foreground,
              platform::text::terminal_colour(8, platform::text::ColourDepth::kSixteen));
    EXPECT_EQ(c.background,
              platform::text::terminal_colour(0, platform::text::ColourDepth::kSixteen));
  }
}

}  // namespace
