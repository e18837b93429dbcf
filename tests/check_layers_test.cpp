// zmyrk-check-layers on small trees written for each case: a tree whose every dependency goes
// the allowed way passes, and one wrong file more fails with the file, the line and the reason.
// (The real tree is checked by the layers test, beside this one.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;  // path, text

// One file of each layer, of two back ends and of a front end, each using what it may.
const Files kClean = {
    {"screen/buffer.h",
     "#pragma once\n#include <array>\nnamespace screen {\nstruct Buffer {};\n}\n"},
    {"screen/buffer.cpp", "#include \"screen/buffer.h\"\nnamespace screen {}\n"},
    {"platform/host.h",
     "#pragma once\n#include \"screen/buffer.h\"\nnamespace platform {\nstruct Host {};\n}\n"},
    {"platform/console.h",
     "#pragma once\n#include \"platform/host.h\"\nnamespace platform {\n"
     "struct Console { screen::Buffer cells; };\n}\n"},
    {"platform/live/core.h",
     "#pragma once\n#include <unistd.h>\n#include \"platform/host.h\"\n"
     "namespace platform::live {\nstruct Core {};\n}\n"},
    {"platform/terminal/host.h",
     "#pragma once\n#include <curses.h>\n#include \"platform/live/core.h\"\n"
     "namespace platform::terminal {\nstruct TermHost : Host { live::Core core; };\n"
     "namespace detail {}\n}\n"},
    {"platform/script/host.h",
     "#pragma once\n#include \"platform/console.h\"\nnamespace platform::script {\n"
     "struct ScriptHost : Host {};\n}\n"},
    {"game/game.h",
     "#pragma once\n#include \"platform/console.h\"\nnamespace game {\n"
     "void run(platform::Console& con);\n}\n"},
    {"game/cues.cpp",
     "#include \"game/game.h\"\n// screen::Buffer and #include \"tests/x.h\" in a comment\n"
     "namespace game::cue {\nconst char* k = \"platform::terminal::TermHost\";\n"
     "/* #include \"platform/terminal/host.h\" */\nint n = 1'000'000;\nchar c = '\\'';\n}\n"},
    {"replay/replay.h",
     "#pragma once\n#include \"game/game.h\"\n#include \"platform/script/host.h\"\n"
     "namespace replay {\nstruct Result { platform::script::ScriptHost host; };\n}\n"},
    {"test_support/bot.h",
     "#pragma once\n#include \"replay/replay.h\"\nnamespace test_support::bot {\n"
     "namespace model = test_support::bot;\n}\n"},
    {"tools/main.cpp",
     "#include \"platform/terminal/host.h\"\n#include \"test_support/bot.h\"\n"
     "namespace anything {}\nint main() {}\n"},
    {"tests/fuzz/input.h", "#pragma once\n#include \"test_support/bot.h\"\n"},
    {"tests/a_test.cpp",
     "#include <gtest/gtest.h>\n#include \"tests/fuzz/input.h\"\n"
     "#include \"platform/terminal/host.h\"\nnamespace platform::terminal {}\n"
     "const char* r = R\"x(#include \"tools/main.cpp\" game::)x\";\n"},
    {"bench/a_bench.cpp", "#include \"test_support/bot.h\"\n#include \"replay/replay.h\"\n"},
    {"build/CMakeFiles/id.cpp", "#include \"tests/a_test.cpp\"\n"},
    {".git/x.cpp", "#include \"tests/a_test.cpp\"\n"},
    {"test_support/web/node_modules/pkg/c/x.c", "#include \"../quickjs/quickjs.h\"\n"},
};

// What one run of the checker gave. The status stays -1 unless the command exited by itself, so a
// crash can't pass for the 0 or 1 the tests expect.
struct Outcome {
  int status = -1;
  // Standard output only: check() leaves standard error alone, so anything written there goes to
  // the test's own log.
  std::string out;
};

// Writes kClean and then extra into a fresh directory, runs the checker on it through the shell,
// and deletes the directory before returning. A path in extra that kClean also has would replace
// that file, since each write truncates.
Outcome check(const Files& extra) {
  // The process id keeps test programs running at the same time apart, and the counter keeps apart
  // the calls within one program.
  static int tree = 0;
  const fs::path root = fs::temp_directory_path() / ("zmyrk-layers-" + std::to_string(::getpid()) +
                                                     "-" + std::to_string(++tree));
  // Process ids come round again, so a run that died before its own cleanup may have left a
  // directory of this name, and its stale files would be checked along with the new ones.
  fs::remove_all(root);
  // kClean goes first, so that extra has the last word on a path they share.
  for (const Files* files : {&kClean, &extra})
    for (const auto& [path, text] : *files) {
      fs::create_directories((root / path).parent_path());
      // The stream is a temporary, closed at the end of this statement, so the text is on disk
      // before the checker starts.
      std::ofstream(root / path) << text;
    }
  // The quotes let the paths hold spaces, though not a single quote. The shell creates "out"
  // inside the tree before the checker starts; it has no C++ extension, and the count of 15
  // expected below shows that it is not taken for a source file.
  const std::string cmd = std::string("'") + ZMYRK_CHECK_LAYERS + "' '" + root.string() + "' >'" +
                          (root / "out").string() + "'";
  Outcome o;
  const int raw = std::system(cmd.c_str());
  // system() returns a wait status, not the exit code: an exit with 1 typically comes back as 256,
  // and WEXITSTATUS turns it into 1. A command ended by a signal, or a failed system(), gives -1.
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(root / "out");
  o.out.assign(std::istreambuf_iterator<char>(in), {});
  // Only after the output has been read, as it lies in the tree too.
  fs::remove_all(root);
  return o;
}

TEST(CheckLayers, ATreeOfAllowedDependenciesPasses) {
  const Outcome o = check({});
  EXPECT_EQ(o.status, 0) << o.out;
  // kClean has 18 entries; the ones under build/, .git/ and node_modules/ are left out of the
  // count, and their includes raise no finding. The pass also shows that forbidden names inside
  // comments and string literals, as in game/cues.cpp and tests/a_test.cpp, are ignored.
  EXPECT_EQ(o.out, "15 files, every dependency the way the layers allow\n");
}

TEST(CheckLayers, EachWrongWayDependencyIsFoundAtItsLine) {
  struct Case {
    const char* what;
    Files files;
    const char* finding;  // the line the tool prints for it
  };
  const Case kCases[] = {
      {"the game past the console to the screen",
       {{"game/play.cpp", "#include \"game/game.h\"\n#include \"screen/buffer.h\"\n"}},
       "game/play.cpp:2: includes \"screen/buffer.h\" of screen/: game/ sees only the services"},
      {"the game calling the screen by name, without an include",
       {{"game/play.cpp",
         "#include \"game/game.h\"\nnamespace game {\nbool e = screen::is_empty(0);\n}\n"}},
       "game/play.cpp:3: uses screen::is_empty of screen/"},
      {"the game including a back end",
       {{"game/play.cpp", "#include \"platform/live/core.h\"\n"}},
       "game/play.cpp:1: includes \"platform/live/core.h\" of the back end platform/live/"},
      {"the game naming a back end's namespace",
       {{"game/play.cpp", "namespace t = platform::live;\n"}},
       "game/play.cpp:1: uses platform::live of the back end platform/live/"},
      {"the game including the test bot",
       {{"game/play.cpp", "#include \"test_support/bot.h\"\n"}},
       "game/play.cpp:1: includes \"test_support/bot.h\" of test_support/"},
      {"the game including the system",
       {{"game/play.cpp", "#include <cstdio>\n#include <unistd.h>\n"}},
       "game/play.cpp:2: includes <unistd.h>: game/ includes no header but the standard "
       "library's"},
      {"the screen including a service",
       {{"screen/cp866.h", "#include \"platform/console.h\"\n"}},
       "screen/cp866.h:1: includes \"platform/console.h\" of the services: screen/ sees nothing "
       "but itself"},
      {"a service including a back end",
       {{"platform/console.cpp",
         "#include \"platform/console.h\"\n#include \"platform/live/core.h\"\n"}},
       "platform/console.cpp:2: includes \"platform/live/core.h\" of the back end platform/live/: "
       "the services see only screen/"},
      {"a back end including the game",
       {{"platform/live/loop.cpp", "#include \"game/game.h\"\n"}},
       "platform/live/loop.cpp:1: includes \"game/game.h\" of game/: a back end sees"},
      {"a back end including a front end",
       {{"platform/live/draw.cpp", "#include \"platform/terminal/host.h\"\n"}},
       "platform/live/draw.cpp:1: includes \"platform/terminal/host.h\" of the front end "
       "platform/terminal/: a back end sees only the back ends, the services and screen/"},
      {"one front end including another",
       {{"platform/window/window.h", "#include \"platform/terminal/host.h\"\n"}},
       "platform/window/window.h:1: includes \"platform/terminal/host.h\" of the front end "
       "platform/terminal/: a front end sees only the back ends, the services and screen/"},
      {"the replay reaching into a front end",
       {{"replay/cast.cpp",
         "#include \"replay/replay.h\"\n#include \"platform/terminal/host.h\"\n"}},
       "replay/cast.cpp:2: includes \"platform/terminal/host.h\" of the front end "
       "platform/terminal/: replay/ sees only game/, the back ends, the services and screen/"},
      {"the replay naming a front end's namespace",
       {{"replay/cast.cpp", "namespace replay {\nusing platform::terminal::TermHost;\n}\n"}},
       "replay/cast.cpp:2: uses platform::terminal::TermHost of the front end platform/terminal/"},
      {"the replay library including the test side",
       {{"replay/svg.cpp", "#include \"test_support/bot.h\"\n"}},
       "replay/svg.cpp:1: includes \"test_support/bot.h\" of test_support/: replay/ sees"},
      {"the test side including a program",
       {{"test_support/steer.h", "#include \"tools/main.cpp\"\n"}},
       "test_support/steer.h:1: includes \"tools/main.cpp\" of tools/: test_support/ sees"},
      {"a program including the tests",
       {{"tools/bot_keys.cpp", "\n#include \"tests/fuzz/input.h\"\n"}},
       "tools/bot_keys.cpp:2: includes \"tests/fuzz/input.h\" of tests/: tools/ sees only "
       "test_support/, replay/, game/, the front ends, the back ends, the services and screen/"},
      {"a test including a program",
       {{"tests/b_test.cpp", "#include \"tools/main.cpp\"\n"}},
       "tests/b_test.cpp:1: includes \"tools/main.cpp\" of tools/: tests/ sees"},
      {"a benchmark including the tests",
       {{"bench/b_bench.cpp", "#include \"tests/fuzz/input.h\"\n"}},
       "bench/b_bench.cpp:1: includes \"tests/fuzz/input.h\" of tests/: bench/ sees"},
      {"a project header in angle brackets",
       {{"screen/cp866.h", "#include <game/game.h>\n"}},
       "screen/cp866.h:1: includes <game/game.h> of game/"},
      {"an include from the file's own folder",
       {{"screen/cp866.cpp", "#include \"buffer.h\"\n"}},
       "screen/cp866.cpp:1: includes \"buffer.h\" by a path from its own folder; write it from the "
       "root: \"screen/buffer.h\""},
      {"an include of no file",
       {{"game/play.cpp", "#include \"game/gone.h\"\n"}},
       "game/play.cpp:1: includes \"game/gone.h\", which is no file of the tree"},
      {"a namespace that is not its folder's",
       {{"test_support/svg.h", "#pragma once\nnamespace replay {\n}\n"}},
       "test_support/svg.h:2: opens namespace replay in test_support/: a file opens the namespace "
       "of its folder (test_support) or one inside it"},
      {"a back end in its parent's namespace",
       {{"platform/live/keys.h", "namespace platform {\n}\n"}},
       "platform/live/keys.h:1: opens namespace platform in platform/live/"},
      {"a C++ file outside the layers",
       {{"lib/extra.cpp", "int x;\n"}},
       "lib/extra.cpp:1: a C++ file in no layer"},
  };
  for (const auto& c : kCases) {
    const Outcome o = check(c.files);
    EXPECT_EQ(o.status, 1) << c.what << "\n" << o.out;
    EXPECT_NE(o.out.find(c.finding), std::string::npos) << c.what << "\n" << o.out;
    // The one finding, then the count.
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 2) << c.what << "\n" << o.out;
  }
}

// The table of the layers in ARCHITECTURE.md is the one the check holds, row for row.
TEST(CheckLayers, TheArchitecturesTableIsTheChecksOwn) {
  std::ifstream in(ZMYRK_ARCHITECTURE);
  ASSERT_TRUE(in) << ZMYRK_ARCHITECTURE;
  std::string documented;
  // Set at the header row and never cleared, as the loop ends at the first line after the table.
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    // Leading spaces are dropped, so the table may be indented in the document. Trailing ones are
    // kept and would make the comparison fail.
    const std::size_t start = line.find_first_not_of(' ');
    const std::string row = start == std::string::npos ? "" : line.substr(start);
    // The header has to match exactly. The same pass goes on to append it, so the checker must
    // print the header too.
    if (row == "| a file in | sees |") in_table = true;
    if (!in_table) continue;
    // A blank line has become "" above and ends the table like any other text.
    if (!row.starts_with("|")) break;
    documented += row + "\n";
  }
  const std::string cmd = std::string("'") + ZMYRK_CHECK_LAYERS + "' --table";
  std::string printed;
  // If popen fails, printed stays empty and the check for "" below reports it.
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    char buf[4096];
    // The bytes in buf have no terminating zero, so append takes the count. A short read does not
    // end the loop, only a read of nothing does.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) printed.append(buf, n);
    // pclose waits for the checker and returns its wait status, which is 0 only for a normal exit
    // with 0.
    EXPECT_EQ(pclose(pipe), 0);
  }
  // Without this, a document whose header row was not found and a checker that printed nothing
  // would compare equal, "" with "", and the test would pass.
  EXPECT_NE(printed, "");
  EXPECT_EQ(documented, printed);
}

}  // namespace
