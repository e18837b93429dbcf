// What zmyrk-replay's outputs cost on long games: the wall time, the peak memory (ffmpeg's
// included for --mp4) and the file's size of each format, in all and per minute of the game,
// for games of 5 minutes and an hour of game overs (or the minutes given as arguments), and with
// --gloss for the animations, the video and the cast. Prints a table, then the WebP's cost a
// screen beside the figures of the encoder it had before; asserts nothing. (--mp4 was 7.1 s and
// 775 KB a game minute at 50 frames a second with 128 kbit/s of sound; its aim now is at most
// 1 s and 400 KB.)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/script/key_script.h"
#include "test_support/long_games.h"

namespace {

struct Measure {
  bool ok = false;
  double seconds = 0;
  long peak_kib = 0;
  std::uintmax_t bytes = 0;
};

// Runs zmyrk-replay with the options and the script, standard output thrown away.
Measure run(const std::vector<std::string>& options, const std::string& script,
            const std::string& output) {
  std::vector<std::string> args{ZMYRK_REPLAY};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(script);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);  // or the child's copy of what is buffered comes out again
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Measure m;
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  m.peak_kib = usage.ru_maxrss;  // the largest of the process and the children it waited for
  std::error_code ec;
  m.bytes = output.empty() ? 0 : std::filesystem::file_size(output, ec);
  return m;
}

// The frames of an animated WebP: its ANMF chunks.
long webp_frames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  long frames = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const auto size = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 4])) |
                      static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 5])) << 8 |
                      static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 6])) << 16 |
                      static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 7])) << 24;
    frames += bytes.compare(at, 4, "ANMF") == 0;
    at += 8 + size + (size & 1);
  }
  return frames;
}

// libwebp's WebPAnimEncoder, which wrote --webp before (it compared whole canvases and walked
// its list of frames for each one), measured by this benchmark on the development machine: the
// games' wall seconds at scale 1, with as many frames as the writer of today makes.
struct Before {
  int minutes;
  double seconds;
};
constexpr Before kBefore[] = {{5, 1.29}, {60, 22.95}};

std::string script_text(const std::vector<platform::script::ScriptedKey>& keys) {
  std::string text = "# game overs for the export benchmark\n";
  for (const auto& k : keys)
    text += std::to_string(k.at_ms) + " " + platform::script::key_token(k.key) + "\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> minutes;
  for (int i = 1; i < argc; ++i) minutes.push_back(std::atoi(argv[i]));
  if (minutes.empty()) minutes = {5, 60};
  const bool ffmpeg = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
  const auto dir =
      std::filesystem::temp_directory_path() / ("zmyrk-export-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::printf("%-8s %-22s %10s %12s %14s %12s %12s\n", "game", "output", "wall s", "peak MiB",
              "file bytes", "s/game min", "KB/game min");
  struct WebpRun {
    int minutes;
    double seconds;
    long frames;
  };
  std::vector<WebpRun> webp;
  for (const int m : minutes) {
    const std::string script = (dir / "game.keys").string();
    std::ofstream(script) << script_text(test_support::long_games::game_overs(m));
    const std::string label = std::to_string(m) + " min";
    const struct {
      const char* name;
      std::vector<std::string> options;
      const char* file;
    } rows[] = {
        {"replay alone", {}, ""},
        {"--png", {"--png"}, "out.png"},
        {"--wav", {"--wav"}, "out.wav"},
        {"--gif", {"--gif"}, "out.gif"},
        {"--gif --scale 2", {"--scale", "2", "--gif"}, "out.gif"},
        {"--webp", {"--webp"}, "out.webp"},
        {"--webp --scale 2", {"--scale", "2", "--webp"}, "out.webp"},
        {"--mp4 (1440 x 800)", {"--mp4"}, "out.mp4"},
        {"--cast", {"--cast"}, "out.cast"},
        // The gloss of every screen read, its strip drawn when it changes, its subtitles sent.
        {"--gif --gloss", {"--gloss", "--gif"}, "out.gif"},
        {"--webp --gloss", {"--gloss", "--webp"}, "out.webp"},
        {"--mp4 --gloss", {"--gloss", "--mp4"}, "out.mp4"},
        {"--cast --gloss", {"--gloss", "--cast"}, "out.cast"},
    };
    for (const auto& row : rows) {
      if (std::string(row.name).starts_with("--mp4") && !ffmpeg) {
        std::printf("%-8s %-22s %10s\n", label.c_str(), row.name, "(no ffmpeg)");
        continue;
      }
      std::vector<std::string> options = row.options;
      const std::string file = *row.file ? (dir / row.file).string() : "";
      if (!file.empty()) options.push_back(file);
      const Measure r = run(options, script, file);
      std::printf("%-8s %-22s %10.2f %12.1f %14ju %12.2f %12.1f%s\n", label.c_str(), row.name,
                  r.seconds, r.peak_kib / 1024.0, r.bytes, r.seconds / m,
                  static_cast<double>(r.bytes) / 1000 / m, r.ok ? "" : "  FAILED");
      std::fflush(stdout);
      if (r.ok && std::string(row.name) == "--webp")
        webp.push_back({m, r.seconds, webp_frames(file)});
      if (!file.empty()) std::filesystem::remove(file);
    }
  }
  std::filesystem::remove_all(dir);

  std::printf("\n--webp, a screen at a time (before: libwebp's WebPAnimEncoder)\n");
  std::printf("%-8s %8s %8s %12s %10s %12s\n", "game", "wall s", "frames", "ms a frame", "before s",
              "before ms");
  double first_cost = 0, first_before = 0;
  for (const WebpRun& w : webp) {
    const double cost = w.frames > 0 ? w.seconds * 1000 / static_cast<double>(w.frames) : 0;
    double before = 0;
    for (const Before& b : kBefore)
      if (b.minutes == w.minutes) before = b.seconds;
    const double before_cost = before * 1000 / static_cast<double>(std::max(w.frames, 1L));
    std::printf("%-8s %8.2f %8ld %12.3f", (std::to_string(w.minutes) + " min").c_str(), w.seconds,
                w.frames, cost);
    if (before > 0) std::printf(" %10.2f %12.3f", before, before_cost);
    std::printf("\n");
    if (&w == &webp.front()) {
      first_cost = cost;
      first_before = before > 0 ? before_cost : 0;
    } else if (first_cost > 0) {
      std::printf("  a frame of %d min costs %.2f x one of %d min", w.minutes, cost / first_cost,
                  webp.front().minutes);
      if (before > 0 && first_before > 0)
        std::printf(" (before: %.2f x)", before_cost / first_before);
      std::printf("\n");
    }
  }
  return 0;
}
