// zmyrk-replay from the outside: options, scripts from a file or standard input, exit statuses,
// error messages that name the line, and one well-formed JSON object; the --png picture read
// back with libpng against the VGA renderer's own picture of the same game; --wav streamed, and
// refused for a run too long for a WAV file; a recording's own start second and screen lines,
// and the last kept game.
#include "tests/replay_cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "replay/link.h"
#include "screen/vga.h"
#include "test_support/replay_fixture.h"

namespace {

using replay_cli::clock_of;
using replay_cli::have;
using replay_cli::Outcome;
using replay_cli::Picture;
using replay_cli::read_png;
using replay_cli::replay;
using replay_cli::ScratchDir;
using replay_cli::slurp;

// Runs the tool directly, with the script in a file, standard output and error in files, and an
// optional limit on the size of any file it writes; reports its peak memory too.
struct Spawned {
  int status = -1;
  std::string out, err;
  long peak_kib = 0;
};
Spawned spawn(const std::vector<std::string>& args, const std::string& script,
              rlim_t file_size_limit = RLIM_INFINITY) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zmyrk-cli-spawn-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto in = dir / "script", out = dir / "out", err = dir / "err";
  { std::ofstream(in) << script; }
  std::vector<std::string> argv_s{ZMYRK_REPLAY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  argv_s.push_back(in.string());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  Spawned r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(127);
    const rlimit limit{file_size_limit, file_size_limit};
    // Past the limit a write fails with EFBIG instead of the process being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int raw = 0;
  rusage usage{};
  if (pid > 0 && ::wait4(pid, &raw, 0, &usage) == pid) {
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.peak_kib = usage.ru_maxrss;
  }
  r.out = slurp(out);
  r.err = slurp(err);
  std::filesystem::remove_all(dir);
  return r;
}

std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(ReplayTool, PrintsOneObjectWithEveryField) {
  const auto o = replay("", "0 a 1 1 right esc\n");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.err.empty()) << o.err;
  ASSERT_FALSE(o.out.empty());
  EXPECT_EQ(o.out.front(), '{');
  EXPECT_EQ(o.out.substr(o.out.size() - 2), "}\n");
  for (const char* key :
       {"\"end\": \"exit\"", "\"clock\": 1101", "\"attribute\": 31", "\"cursor\": [75, 25]",
        "\"chars\": [", "\"attrs\": [", "\"text\": [", "\"tones\": [", "[300, 264]", "[1100, 0]"})
    EXPECT_NE(o.out.find(key), std::string::npos) << key;
  // 25 rows of 160 hex digits each for chars and attrs.
  EXPECT_EQ(occurrences(o.out, "\"20cdcdcd"), 2);  // the top and bottom frame rows
  EXPECT_NE(o.out.find("\" ═══"), std::string::npos);
  EXPECT_NE(o.out.find("Уравинь - 1"), std::string::npos);
}

TEST(ReplayTool, ReadsAScriptFileAndTheStartTime) {
  const auto file = std::filesystem::temp_directory_path() / "zmyrk-cli-script";
  std::ofstream(file) << "# the prompts, then wait at the gate\n0 a 1 1\n";
  const auto o = replay("--time 5 " + file.string());
  std::filesystem::remove(file);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("\"end\": \"blocked\""), std::string::npos);
  const auto same = replay("--time=5", "0 a 1 1\n");
  EXPECT_EQ(same.out, o.out);
}

TEST(ReplayTool, TheStartTimeIsTheOld32BitClock) {
  // Its low 16 bits seed the game, so the top of the range plays as 65535 and 2^31 as 0; a
  // game long enough to place crabs shows the seed.
  const std::string game = "0 a 5 9 right\n3000 up\n3300 right\n5000 down\n5200 right\n";
  const auto at = [&](const char* seconds) {
    const auto o = replay(std::string("--time ") + seconds, game);
    EXPECT_EQ(o.status, 0) << seconds << ": " << o.err;
    return o.out;
  };
  EXPECT_EQ(at("4294967295"), at("65535"));
  EXPECT_EQ(at("2147483648"), at("0"));
  EXPECT_NE(at("0"), at("1"));
}

// A recording is played at the second its first line names, unless --time says otherwise; a
// screen line that does not hold is named after the whole JSON, with status 3; "last" is the
// newest game kept.
TEST(ReplayTool, ARecordingsOwnStartSecondItsScreenLinesAndTheLastGame) {
  const std::string game = "0 a 5 9 right\n3000 up\n3300 right\n5000 down\n5200 right\n";
  const auto plain = replay("--time 1", game);
  const std::string recording = "# zmyrk-replay --time 1 g.keys\n" + game;
  EXPECT_EQ(replay("", recording).out, plain.out);
  EXPECT_EQ(replay("--time 0", recording).out, replay("--time 0", game).out);

  const std::string moved = "# zmyrk-replay --time 1 g.keys\n0 a 5 9 right\n# screen 00000000\n" +
                            game.substr(game.find('\n') + 1);
  const auto went = replay("", moved);
  EXPECT_EQ(went.status, 3);  // at the first tick after 3000, where the game took the Up
  EXPECT_EQ(went.out, plain.out);
  EXPECT_EQ(went.err,
            "zmyrk-replay: <stdin>: line 3: the game went elsewhere at 0:00:03.011 (the screen is "
            "not the one recorded)\n");

  const auto state =
      std::filesystem::temp_directory_path() / ("zmyrk-cli-state-" + std::to_string(::getpid()));
  std::filesystem::create_directories(state / "zmyrk" / "games");
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  const auto none = replay("last");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err,
            "zmyrk-replay: no game has been kept in " + state.string() + "/zmyrk/games yet\n");
  // A file where the folder should be: why there is none, as the game says it.
  std::ofstream(state / "plain") << "x";
  ::setenv("XDG_STATE_HOME", (state / "plain").c_str(), 1);
  const auto blocked = replay("last");
  EXPECT_EQ(blocked.status, 2);
  EXPECT_EQ(blocked.err, "zmyrk-replay: there is no games folder " + state.string() +
                             "/plain/zmyrk/games: Not a directory\n");
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  std::ofstream(state / "zmyrk" / "games" / "2026-12-24_10-00-00.keys") << "0 a 5 9 right\n";
  std::ofstream(state / "zmyrk" / "games" / "2026-12-25_10-00-00.keys") << recording;
  EXPECT_EQ(replay("last").out, plain.out);
  ::unsetenv("XDG_STATE_HOME");
  std::filesystem::remove_all(state);
}

// What was read but not as written is said once, before the JSON, and the run goes on: a line
// that begins as a screen line but is none is a comment, a --time that cannot be read is 0 (and
// nothing to say when --time is given).
TEST(ReplayTool, AScreenLineOrAStartSecondThatCannotBeReadIsSaidOnce) {
  const std::string keys = "0 a 5 9 right\n3000 up\n";
  const auto plain = replay("--time 0", keys);
  const struct {
    std::string options, text, says;
  } kCases[] = {
      {"", "# zmyrk-replay --time 1 x\n# screen 1234567\n" + keys,
       "line 2: not a screen line, skipped"},
      {"",
       "# zmyrk-replay --time 1 x\n# screen 0f1e2d3c" + std::string(1, '\0') + "\n" + keys +
           "# screen 0f1e2d3g\n# screen 0f1e2d3c again\n",
       "line 2: not a screen line, skipped (and 2 more like it)"},
      {"", "# zmyrk-replay --time 9x x\n" + keys,
       "line 1: --time 9x cannot be read; replaying from 0"},
      {"", "# zmyrk-replay --time\n" + keys,
       "line 1: --time with no value cannot be read; replaying from 0"},
      {"--time 0", "# zmyrk-replay --time -1 x\n" + keys, ""},
      {"", "# a comment, no screen 00000000 line\n#screen 1\n" + keys, ""},
  };
  for (const auto& c : kCases) {
    const auto run = replay(c.options, c.text);
    EXPECT_EQ(run.status, 0) << c.text;
    EXPECT_EQ(run.err, c.says.empty() ? "" : "zmyrk-replay: <stdin>: " + c.says + "\n") << c.text;
    if (c.options.empty() && c.says.starts_with("line 1")) {
      EXPECT_EQ(run.out, plain.out) << c.text;
    }
  }
}

TEST(ReplayTool, BreakEndsTheRun) {
  const auto o = replay("-", "0 a 1 1 right ctrl-c\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("\"end\": \"break\""), std::string::npos);
}

TEST(ReplayTool, ResultsForPeopleAndTheLinkOfTheBytes) {
  const std::string script = "# a note\n0 a 5 3\n1000 right\n3500 esc\n";
  auto o = replay("--result", script);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "difficulty 5, speed 3: level 1, 0 points, quit after 0:03.223\n");
  o = replay("--result", "0 a 5\n");
  EXPECT_EQ(o.out, "no game: the run ended before a speed was chosen\n");

  o = replay("--link --time 42", script);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, replay::link_to(script, 42) + "\n");
  replay::LinkedGame game;
  std::string why;
  ASSERT_TRUE(replay::read_link(o.out.substr(0, o.out.size() - 1), game, why)) << why;
  EXPECT_EQ(game.text, script);
  o = replay("--link --base https://example.org/zmyrk/", script);
  EXPECT_EQ(o.out.rfind("https://example.org/zmyrk/#keys=", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("&time=0\n"), std::string::npos) << o.out;

  // A board splits its lines at any white space and a link at its first '#': an address with
  // either would make a link no board reads.
  for (const char* args :
       {"--link --result", "--link --svg x.svg", "--base x", "--link --base a#b",
        "--link --base \"$(printf 'a\\rb')\"", "--link --base \"$(printf 'a\\vb')\"",
        "--link --base \"$(printf 'a\\001b')\"", "--link --base a --base b"}) {
    o = replay(args, script);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_TRUE(o.out.empty()) << args;
    EXPECT_NE(o.err.find("--"), std::string::npos) << args << ": " << o.err;
  }

  // A recording a board would refuse still gets its link (the page plays it), and is told so.
  std::string long_game = "0 a 5 3\n";
  for (int ms = 1000; long_game.size() <= replay::kMaxLinkText; ms += 100)
    long_game += std::to_string(ms) + " right\n";
  o = replay("--link", long_game);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.rfind("index.html#keys=", 0), 0u);
  EXPECT_EQ(o.err, "zmyrk-replay: <stdin>: more than 4 MiB: no board takes its link\n");
}

// When zlib cannot deflate, --link says so in a line and prints no link (never one of other keys).
TEST(ReplayTool, LinkThatCannotBeDeflatedIsAnError) {
  ::setenv("LD_PRELOAD", ZMYRK_ZLIB_FAILS, 1);
  ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);  // a sanitized build's runtime
  for (const char* how : {"init", "deflate"}) {
    ::setenv("ZMYRK_ZLIB_FAILS", how, 1);
    const auto o = replay("--link", "0 a 5 3\n1000 right\n");
    EXPECT_EQ(o.status, 2) << how;
    EXPECT_EQ(o.out, "") << how;
    EXPECT_EQ(o.err.rfind("zmyrk-replay: <stdin>: cannot deflate its keys: ", 0), 0u)
        << how << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  ::unsetenv("ZMYRK_ZLIB_FAILS");
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("ASAN_OPTIONS");
}

TEST(ReplayTool, MistakesGiveStatusTwoAMessageAndNoJson) {
  using namespace std::string_literals;
  const struct {
    const char* args;
    std::string script;
    const char* message;
  } kCases[] = {
      {"", "0 a\n5 b\n3 c\n", "line 3"},
      {"", "0 a\n# fine\n\n0 nokey\n", "line 4"},
      {"--time", "", "--time"},
      {"--time x", "", "--time"},
      {"--time 99999999999", "", "--time"},
      {"--time 4294967296", "", "--time"},  // past the 32-bit clock
      {"--time -1", "", "--time"},          // the old clock held no negative seconds
      {"--time -0", "", "--time"},
      {"--time=-5", "", "--time"},
      {"--time +1", "", "--time"},
      {"--time ' 1'", "", "--time"},
      {"--bogus", "", "--bogus"},
      {"a b", "", "one script"},
      {"/nonexistent/zmyrk-script", "", "/nonexistent/zmyrk-script"},
      // What is no script fails at once, and shows the bytes that cannot be seen.
      {"/", "", "/: it is a directory"},
      {"/dev/zero", "", "/dev/zero: line 1 is longer than 4096 bytes"},
      {"", "0 a\n" + std::string(5000, '1') + " a\n", "line 2 is longer than 4096 bytes"},
      {"",
       "\xef\xbb\xbf"
       "0 a\n",
       "line 1: bad time 'U+FEFF0'"},
      {"", "0 a\0b\n"s, "line 1: unknown key 'a\\0b'"},
      {"", "0 a\n0 \x01\xff\xe2\x80\x8b\n", "line 2: unknown key '\\x01\\xffU+200B'"},
  };
  for (const auto& c : kCases) {
    const auto o = replay(c.args, c.script);
    EXPECT_EQ(o.status, 2) << c.args << " / " << c.script.substr(0, 40);
    EXPECT_TRUE(o.out.empty()) << c.args;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
  }
}

TEST(ReplayTool, StandardOutputThatCannotBeWrittenIsAnError) {
  for (const char* args : {"", "--help", "--version"}) {
    const std::string cmd =
        std::string("echo '0 a' | '") + ZMYRK_REPLAY + "' " + args + " 2>&1 >/dev/full";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    const bool said = std::fgets(line, sizeof line, p) != nullptr;
    const int raw = ::pclose(p);
    EXPECT_TRUE(said) << args;
    EXPECT_STREQ(line, "zmyrk-replay: cannot write standard output: No space left on device\n")
        << args;
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << args;
  }
}

// The end screen of a script as the renderer draws it, in RGB.
std::vector<std::uint8_t> rendered(const std::string& script) {
  namespace vga = screen::vga;
  test_support::Replay game(script);
  std::vector<std::uint8_t> indices(vga::kPixels), rgb(vga::kPixels * 3);
  const auto& con = game.con();
  vga::render(con.cells(), {con.cursor_visible(), con.cursor_column(), con.cursor_row()}, {},
              indices);
  vga::to_rgb24(indices, rgb);
  return rgb;
}

std::uint32_t pixel(const Picture& p, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 3;
  return std::uint32_t{p.rgb[i]} << 16 | std::uint32_t{p.rgb[i + 1]} << 8 | p.rgb[i + 2];
}

TEST(ReplayPng, IsTheRenderersPictureOfTheEndScreenAtEveryScale) {
  struct Case {
    const char* script;
    int scale;  // 0: no --scale
  };
  const Case cases[] = {
      {"0 a\n", 0},                                              // the title, light green on black
      {"0 a 9 9\n300 right\n900 down\n1300 right\n", 1},         // level 1 in play
      {"0 a 5 9\n300 right\n400 up\n800 left\n1000 down\n", 3},  // a crash on level 1
      {"0 a 1 1 right\n", 8},                                    // the largest scale
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string file = dir / "end.png";
    const std::string scale = c.scale ? " --scale " + std::to_string(c.scale) : "";
    const auto o = replay("--png '" + file + "'" + scale, c.script);
    ASSERT_EQ(o.status, 0) << c.script << o.err;
    EXPECT_EQ(o.out, replay("", c.script).out) << "the picture changes nothing else";
    const Picture p = read_png(file);
    ASSERT_TRUE(p.error.empty()) << p.error;
    const int n = c.scale ? c.scale : 1;
    ASSERT_EQ(p.width, 720 * n);
    ASSERT_EQ(p.height, 400 * n);
    const Picture want{720, 400, rendered(c.script), ""};
    int wrong = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (pixel(p, x, y) != pixel(want, x / n, y / n) && ++wrong <= 3)
          ADD_FAILURE() << c.script << " scale " << n << ": pixel " << x << "," << y << " is "
                        << std::hex << pixel(p, x, y) << ", the renderer's "
                        << pixel(want, x / n, y / n);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(dir.names(), std::set<std::string>{"end.png"}) << "nothing else left behind";
  }
  // A few pixels known without the renderer: level 1 clears the screen to blue; its top frame
  // row (cell row 1) is the light green double line ═, whose dot 9 joins the next cell.
  ASSERT_EQ(replay("--png '" + (dir / "play.png") + "'", cases[1].script).status, 0);
  const Picture play = read_png(dir / "play.png");
  ASSERT_TRUE(play.error.empty()) << play.error;
  EXPECT_EQ(pixel(play, 360, 200), 0x0000AAu);
  EXPECT_EQ(pixel(play, 0, 0), 0x0000AAu);  // the blank corner
  int green = 0;
  for (int x = 9; x < 18; ++x)
    for (int y = 0; y < 16; ++y) green += pixel(play, x, y) == 0x55FF55;
  EXPECT_EQ(green, 2 * 9);  // two whole lines of nine dots
}

TEST(ReplayPng, BadScaleOrUnwritableFileIsStatusTwoAndOneLine) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path / "a-directory");
  const std::string old_picture = dir / "old.png";
  std::ofstream(old_picture) << "the old picture";
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--png '" + old_picture + "' --scale 0", "--scale"},
      {"--png '" + old_picture + "' --scale 9", "from 1 to 8"},
      {"--png '" + old_picture + "' --scale -2", "--scale"},
      {"--png '" + old_picture + "' --scale 2.5", "--scale"},
      {"--png '" + old_picture + "' --scale=x", "--scale"},
      {"--png '" + old_picture + "' --scale=", "--scale"},
      {"--png '" + old_picture + "' --scale", "--scale"},
      {"--scale 2", "--png"},
      {"--png '" + (dir / "missing/end.png") + "'", "cannot write " + (dir / "missing/end.png")},
      {"--png '" + (dir / "a-directory") + "'", "cannot write " + (dir / "a-directory")},
  };
  for (const auto& c : cases) {
    const auto o = replay(c.args, "0 a 1 1 right\n");
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_TRUE(o.out.empty()) << c.args;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.args << ": " << o.err;
    EXPECT_EQ(dir.names(), (std::set<std::string>{"a-directory", "old.png"})) << c.args;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path / "a-directory"));
    EXPECT_EQ(slurp(old_picture), "the old picture") << c.args;
  }
  // A good run replaces the old file whole, with no scratch file left beside it.
  ASSERT_EQ(replay("--png '" + old_picture + "' --scale 2", "0 a\n").status, 0);
  EXPECT_EQ(read_png(old_picture).width, 1440);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"a-directory", "old.png"}));
}

TEST(ReplayPng, AnUnwritablePlaceIsRefusedWithNothingLeft) {
  ScratchDir dir;
  std::ofstream(dir / "file") << "a regular file";
  std::filesystem::create_directory(dir.path / "read-only");
  std::filesystem::permissions(dir.path / "read-only", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
  // Root writes into a read-only folder; a path under a regular file stops everyone.
  std::vector<std::string> places = {dir / "file/end.png"};
  if (::geteuid() != 0) places.push_back(dir / "read-only/end.png");
  for (const auto& place : places) {
    const auto o = replay("--png '" + place + "'", "0 a\n");
    EXPECT_EQ(o.status, 2) << place;
    EXPECT_NE(o.err.find("cannot write " + place + ": "), std::string::npos) << o.err;
  }
  std::filesystem::permissions(dir.path / "read-only", std::filesystem::perms::owner_all);
  EXPECT_EQ(dir.names(), (std::set<std::string>{"file", "read-only"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path / "read-only"));
}

// Every file the tool writes is made one way: through a symbolic link to what it names, into a
// FIFO or a device as it stands, and on a failed write nothing is left and an old file is kept.
TEST(ReplayOutputs, EveryFormatIsWrittenIntoWhatIsThereAndNeverLeftHalfMade) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  const std::string script = "0 a 1 1 right\n";
  for (const std::string format : {"png", "svg", "txt", "wav", "gif", "webp", "cast"}) {
    const std::string option = "--" + format;
    ASSERT_EQ(spawn({option, dir / "plain"}, script).status, 0) << format;
    const std::string want = slurp(dir / "plain");
    ASSERT_GT(want.size(), 1000u) << format;

    std::ofstream(dir / "target") << "old";
    fs::create_symlink("target", dir.path / "link");
    EXPECT_EQ(spawn({option, dir / "link"}, script).status, 0) << format;
    EXPECT_TRUE(fs::is_symlink(dir.path / "link")) << format;
    EXPECT_EQ(slurp(dir / "target"), want) << format;

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] { return slurp(dir / "fifo"); });
    EXPECT_EQ(spawn({option, dir / "fifo"}, script).status, 0) << format;
    EXPECT_EQ(reader.get(), want) << format;
    EXPECT_TRUE(fs::is_fifo(dir.path / "fifo")) << format;

    // A full disk; a file that may not grow past 1000 bytes.
    const auto full = spawn({option, "/dev/full"}, script);
    EXPECT_EQ(full.status, 2) << format;
    EXPECT_EQ(full.err, "zmyrk-replay: cannot write /dev/full: No space left on device\n");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    const auto cut = spawn({option, dir / "target"}, script, 1000);
    EXPECT_EQ(cut.status, 2) << format;
    EXPECT_EQ(cut.err, "zmyrk-replay: cannot write " + (dir / "target") + ": File too large\n");
    EXPECT_EQ(slurp(dir / "target"), want) << format << ": the old file is kept whole";
    EXPECT_EQ(dir.names(), (std::set<std::string>{"fifo", "link", "plain", "target"})) << format;
    for (const char* name : {"fifo", "link", "plain", "target"}) fs::remove(dir.path / name);
  }
}

// Several outputs are made all or none: the GIF may not grow past the limit, the others would
// fit, and every old file stays as it was (the text and the picture come before the GIF).
TEST(ReplayOutputs, OneThatFailsLeavesEveryOtherAsItWas) {
  ScratchDir dir;
  for (const char* name : {"b.png", "b.txt", "b.cast"}) std::ofstream(dir / name) << "old";
  const auto o = spawn({"--png", dir / "b.png", "--cast", dir / "b.cast", "--txt", dir / "b.txt",
                        "--gif", dir / "b.gif"},
                       "0 a 1 1 right\n", 8000);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "zmyrk-replay: cannot write " + (dir / "b.gif") + ": File too large\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"b.cast", "b.png", "b.txt"}));
  for (const char* name : {"b.png", "b.txt", "b.cast"}) EXPECT_EQ(slurp(dir / name), "old") << name;
  // Without the GIF all three are made.
  ASSERT_EQ(spawn({"--png", dir / "b.png", "--cast", dir / "b.cast", "--txt", dir / "b.txt"},
                  "0 a 1 1 right\n")
                .status,
            0);
  for (const char* name : {"b.png", "b.txt", "b.cast"}) EXPECT_NE(slurp(dir / name), "old") << name;
}

// Two outputs into one file would leave one of them (or a mixture); an option given twice
// would drop one. Both are refused before anything is written, as is writing over the script.
TEST(ReplayOutputs, OneFileNamedTwiceIsRefusedBeforeAnythingIsWritten) {
  ScratchDir dir;
  std::ofstream(dir / "c.png") << "old";
  std::ofstream(dir / "game.keys") << "0 a 1 1 right\n";
  std::filesystem::create_symlink("c.png", dir.path / "link.png");
  std::filesystem::create_hard_link(dir / "c.png", dir / "hard.png");
  const std::string c = dir / "c.png", script = dir / "game.keys";
  const struct {
    std::vector<std::string> args;
    std::string says;
  } kCases[] = {
      {{"--png", c, "--txt", c}, "--txt " + c + " and --png " + c + " are one file"},
      {{"--png", c, "--txt", dir / "link.png"}, "--txt " + (dir / "link.png") + " and --png " + c},
      {{"--cast", dir / "hard.png", "--png", c}, "--png " + c + " and --cast "},
      {{"--gif", dir / "new.gif", "--webp", dir.path / "." / "new.gif"}, " are one file"},
      {{"--png", dir / "a.png", "--png", dir / "b.png"}, "--png is given twice"},
      {{"--scale", "2", "--scale", "3", "--png", dir / "a.png"}, "--scale is given twice"},
      {{"--txt", script}, "the script " + script + " and --txt " + script + " are one file"},
  };
  for (const auto& k : kCases) {
    std::string joined;
    for (const auto& a : k.args) joined += "'" + a + "' ";
    const auto o = replay(joined + "'" + script + "'");
    EXPECT_EQ(o.status, 2) << joined;
    EXPECT_NE(o.err.find(k.says), std::string::npos) << joined << ": " << o.err;
    EXPECT_EQ(o.out, "") << joined;
    EXPECT_EQ(slurp(dir / "c.png"), "old") << joined;
    EXPECT_EQ(dir.names(), (std::set<std::string>{"c.png", "game.keys", "hard.png", "link.png"}))
        << joined;
  }
}

// Ctrl+C or a SIGTERM in the middle of a long export: the outputs' new files (and ffmpeg's
// scratch file, in TMPDIR) go with the program, which ends by that signal.
TEST(ReplayOutputs, ASignalThatEndsTheToolLeavesNoHalfMadeFile) {
  ScratchDir dir;
  std::ofstream(dir / "game.keys") << "0 a 1 1 right\n";
  // At 8 times the size a WebP of this game takes seconds: time enough to be stopped.
  std::vector<std::string> args{ZMYRK_REPLAY, "--scale", "8", "--webp", dir / "game.webp"};
  const bool ffmpeg = have("ffmpeg");
  if (ffmpeg) args.insert(args.end(), {"--mp4", dir / "game.mp4"});
  args.push_back(dir / "game.keys");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || ::setenv("TMPDIR", dir.path.c_str(), 1) != 0)
      ::_exit(127);
    std::signal(SIGTERM, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // The script, and the new file of each output (ffmpeg's scratch file too) once they are open.
  const std::size_t open_files = ffmpeg ? 4 : 2;
  for (int i = 0; i < 1000 && dir.names().size() < open_files; ++i) ::usleep(10'000);
  EXPECT_EQ(dir.names().size(), open_files);
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(dir.names(), std::set<std::string>{"game.keys"});
}

// A script that waits at the difficulty prompt until MS, so the run's clock passes MS at no cost.
std::string waits_until(std::uint64_t ms) {
  return "0 a\n" + std::to_string(ms) + " 1\n";
}

TEST(ReplayToolWav, WritesTheWholeRunAsAStreamNotAWholeBuffer) {
  const std::string wav = testing::TempDir() + "zmyrk-cli-stream.wav";
  long peak_kib[2] = {};
  const std::uint64_t lengths[2] = {10'000, 300'000};  // 10 s and 5 min: 0.96 MB and 28.8 MB
  for (int i = 0; i < 2; ++i) {
    const auto o = spawn({"--wav", wav}, waits_until(lengths[i]));
    ASSERT_EQ(o.status, 0) << o.err;
    const std::uint64_t clock = clock_of(o.out);
    ASSERT_GE(clock, lengths[i]);
    const std::string b = slurp(wav);
    ASSERT_EQ(b.size(), 44 + 96 * clock);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    peak_kib[i] = o.peak_kib;
  }
  std::filesystem::remove(wav);
  // Holding the samples would cost 28 MB more for the longer run; a stream costs nothing more.
  EXPECT_LT(peak_kib[1] - peak_kib[0], 8 * 1024)
      << "peak memory " << peak_kib[0] << " KiB for 10 s, " << peak_kib[1] << " KiB for 5 min";
}

TEST(ReplayToolWav, RefusesARunTooLongForAWavFileAndWritesNothing) {
  // 44739242 ms is the most a WAV holds; each of these runs ends past it. The refusal comes
  // from the run's length alone: the tool never tries to make the file.
  const std::string wav = testing::TempDir() + "zmyrk-cli-refused.wav";
  for (const std::uint64_t ms :
       {std::uint64_t{44'739'242}, std::uint64_t{100'000'000}, std::uint64_t{1} << 53}) {
    { std::ofstream(wav) << "kept"; }
    const auto o = spawn({"--wav", wav}, waits_until(ms));
    EXPECT_EQ(o.status, 2) << ms;
    EXPECT_TRUE(o.out.empty()) << ms;
    EXPECT_NE(o.err.find("longer than a WAV file can hold (4 GiB"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("nothing was written to " + wav), std::string::npos) << o.err;
    EXPECT_EQ(slurp(wav), "kept") << "a refused run touched the file";
  }
  std::filesystem::remove(wav);
}

TEST(ReplayToolWav, AFailedWriteLeavesNoPartialFile) {
  const std::string wav = testing::TempDir() + "zmyrk-cli-partial.wav";
  // The file may not grow past 64 KiB; a 10 s run needs 960 KB.
  const auto o = spawn({"--wav", wav}, waits_until(10'000), 64 * 1024);
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(o.out.empty());
  EXPECT_NE(o.err.find("cannot write " + wav), std::string::npos) << o.err;
  EXPECT_FALSE(std::filesystem::exists(wav));
  std::filesystem::remove(wav);
}

}  // namespace
