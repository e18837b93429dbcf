// zmyrk-replay from the outside: options, scripts from a file or standard input, exit statuses,
// error messages that name the line, and one well-formed JSON object.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the tool with a script on standard input and the given arguments.
Outcome replay(const std::string& args, const std::string& stdin_text = "") {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zmyrk-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "in") << stdin_text; }
  const std::string cmd = std::string("'") + ZMYRK_REPLAY + "' " + args + " <'" +
                          (dir / "in").string() + "' >'" + (dir / "out").string() + "' 2>'" +
                          (dir / "err").string() + "'";
  Outcome o;
  const int raw = std::system(cmd.c_str());
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = slurp(dir / "out");
  o.err = slurp(dir / "err");
  std::filesystem::remove_all(dir);
  return o;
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

TEST(ReplayTool, BreakEndsTheRun) {
  const auto o = replay("-", "0 a 1 1 right ctrl-c\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("\"end\": \"break\""), std::string::npos);
}

TEST(ReplayTool, MistakesGiveStatusTwoAMessageAndNoJson) {
  const struct {
    const char* args;
    const char* script;
    const char* message;
  } kCases[] = {
      {"", "0 a\n5 b\n3 c\n", "line 3"},
      {"", "0 a\n# fine\n\n0 nokey\n", "line 4"},
      {"--time", "", "--time"},
      {"--time x", "", "--time"},
      {"--time 99999999999", "", "--time"},
      {"--bogus", "", "--bogus"},
      {"a b", "", "one script"},
      {"/nonexistent/zmyrk-script", "", "/nonexistent/zmyrk-script"},
  };
  for (const auto& c : kCases) {
    const auto o = replay(c.args, c.script);
    EXPECT_EQ(o.status, 2) << c.args << " / " << c.script;
    EXPECT_TRUE(o.out.empty()) << c.args;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
  }
}

}  // namespace
