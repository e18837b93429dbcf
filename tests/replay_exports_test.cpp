// zmyrk-replay's moving pictures, video and cast, read back by other programs' decoders: the
// GIF by giflib, the WebP by libwebp's animation decoder, the video by ffprobe and ffmpeg, the
// cast played by asciinema into a tmux pane. The first and last pictures are the still
// pictures' (--png) of the title and the end screen, and the times add up to the game's clock.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/colours.h"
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
  // The game, at two scales; and a wait at the difficulty prompt longer than one GIF delay holds
  // (655.35 s), which takes more frames.
  const struct {
    const char* script;
    int scale;
  } cases[] = {{kScript, 1}, {kScript, 2}, {"1000 a\n701000 5\n", 1}};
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
    ASSERT_GT(file->ImageCount, 2);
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

TEST(ReplayWebp, LibwebpShowsTheTitleFirstAndTheEndScreenLastAtTheirMilliseconds) {
  ScratchDir dir;
  for (const int scale : {1, 2}) {
    const std::string webp = dir / "run.webp";
    const auto o = replay("--webp " + quoted(webp) + " --scale " + std::to_string(scale), kScript);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string bytes = slurp(webp);
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    ASSERT_NE(decoder, nullptr);
    WebPAnimInfo info{};
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
    EXPECT_EQ(info.canvas_width, 720u * scale);
    EXPECT_EQ(info.canvas_height, 400u * scale);
    EXPECT_EQ(info.loop_count, 0u);
    EXPECT_GT(info.frame_count, 2u);
    std::vector<std::uint8_t> rgb(std::size_t{info.canvas_width} * info.canvas_height * 3);
    int frames = 0, end_ms = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
      std::uint8_t* rgba = nullptr;
      ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &end_ms));
      for (std::size_t p = 0; p < rgb.size() / 3; ++p)
        for (std::size_t c = 0; c < 3; ++c) rgb[p * 3 + c] = rgba[p * 4 + c];
      if (frames++ == 0) {
        EXPECT_EQ(differing(rgb, still(dir, kTitle, scale)), 0) << "the first frame, " << scale;
      }
    }
    EXPECT_EQ(differing(rgb, still(dir, kScript, scale)), 0) << "the last frame, " << scale;
    // The decoder gives each frame's end: the last ends 3 s after the clock.
    EXPECT_EQ(static_cast<std::uint64_t>(end_ms), clock_of(o.out) + 3000);
    WebPAnimDecoderDelete(decoder);
  }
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

TEST(ReplayMp4, FfprobeFindsTheVideoAndTheSoundOfTheWholeRun) {
  if (!have("ffmpeg") || !have("ffprobe")) GTEST_SKIP() << "no ffmpeg (Debian's package ffmpeg)";
  ScratchDir dir;
  const std::string mp4 = dir / "run.mp4";
  const auto o = replay("--mp4 " + quoted(mp4), kScript);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.names(), std::set<std::string>{"run.mp4"});
  const std::string streams = output_of(
      "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,"
      "pix_fmt,r_frame_rate,sample_rate,duration -of default=nw=1 " +
      quoted(mp4));
  for (const char* want : {"codec_name=h264", "width=1440", "height=800", "pix_fmt=yuv420p",
                           "r_frame_rate=50/1", "codec_name=aac", "sample_rate=48000"})
    EXPECT_NE(streams.find(want), std::string::npos) << want << " in\n" << streams;
  // The sound lasts the clock exactly, the pictures to the end of the clock's last frame.
  const double clock = static_cast<double>(clock_of(o.out)) / 1000;
  std::vector<double> durations;
  for (auto at = streams.find("duration="); at != std::string::npos;
       at = streams.find("duration=", at + 1))
    durations.push_back(std::stod(streams.substr(at + 9)));
  ASSERT_EQ(durations.size(), 2u) << streams;
  EXPECT_GE(durations[0], clock - 1e-6);
  EXPECT_LT(durations[0], clock + 0.020);
  EXPECT_NEAR(durations[1], clock, 0.0015);
  // The last frame is the end screen, give or take what H.264 does to the colours.
  const std::string last = dir / "last.png";
  ASSERT_EQ(std::system(
                ("ffmpeg -v error -sseof -0.5 -i " + quoted(mp4) + " -update 1 -y " + quoted(last))
                    .c_str()),
            0);
  const Picture frame = read_png(last);
  ASSERT_TRUE(frame.error.empty()) << frame.error;
  EXPECT_LT(differing(frame.rgb, still(dir, kScript, 2), 48), 1440 * 800 / 100);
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

TEST(ReplayCast, AsciinemaPlaysItIntoTmuxEndingOnTheEndScreenInItsColours) {
  if (!have("asciinema") || !have("tmux")) GTEST_SKIP() << "no asciinema or tmux";
  ScratchDir dir;
  const std::string cast = dir / "run.cast", text = dir / "end.txt";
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

  const std::string socket = "zmyrk-cast-" + std::to_string(::getpid());
  const std::string tmux = "tmux -L " + socket + " -f /dev/null ";
  ASSERT_EQ(std::system((tmux + "new-session -d -x 80 -y 25 " +
                         quoted("TERM=xterm-256color asciinema cat " + cast + "; sleep 120"))
                            .c_str()),
            0);
  // Rows without their trailing blanks: capture-pane leaves them out.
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
  const std::string want_text = slurp(text);
  for (int tries = 0; tries < 200; ++tries) {
    if (trimmed(output_of(tmux + "capture-pane -p -t 0")) == trimmed(want_text)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto pane = parse_pane(output_of(tmux + "capture-pane -p -e -N -t 0"));
  std::system((tmux + "kill-server").c_str());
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
  std::string pane_text;
  for (int row = 0; row < 25; ++row) {
    for (const PaneCell& c : pane[row]) pane_text += c.glyph;
    pane_text += "\n";
  }
  EXPECT_EQ(pane_text, want_text) << "every character of the end screen";
}

}  // namespace
