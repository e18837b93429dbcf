// The programs' one option reader: both forms of a value, abbreviations, operands anywhere, "--",
// and each kind of mistake handed to the program as the user wrote it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cli/options.h"

namespace {

namespace cli = platform::cli;

// Reads the arguments against --file VALUE, --quiet (-q) and --help (-h, which stops with 0)
// and returns what was taken, one word each: "file=V", "quiet", "operand=X", "unknown=A",
// and "status=N" when a step stopped the reading.
std::string read(std::vector<std::string> words) {
  std::string seen;
  const auto note = [&seen](const std::string& what) -> cli::Step {
    seen += (seen.empty() ? "" : " ") + what;
    return {};
  };
  const cli::Option options[] = {
      {"file", 0, true, [&](std::string_view v) { return note("file=" + std::string(v)); }},
      {"quiet", 'q', false, [&](std::string_view) { return note("quiet"); }},
      {"help", 'h', false, [](std::string_view) -> cli::Step { return 0; }},
  };
  words.insert(words.begin(), "program");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const cli::Step step = cli::read_arguments(
      static_cast<int>(words.size()), argv.data(),
      {.options = options,
       .operand = [&](std::string_view v) { return note("operand=" + std::string(v)); },
       .unknown = [&](std::string_view v) { return note("unknown=" + std::string(v)); }});
  if (step) note("status=" + std::to_string(*step));
  return seen;
}

TEST(CliOptions, ReadsEveryFormInOrder) {
  const struct {
    std::vector<std::string> args;
    const char* seen;
  } cases[] = {
      {{"--file", "a", "--file=b"}, "file=a file=b"},
      {{"--file="}, "file="},
      {{"--file"}, "file="},  // missing at the end: the option says what it wants
      {{"--file", "--quiet"}, "file=--quiet"},
      {{"--fi", "x", "--q"}, "file=x quiet"},  // unique abbreviations
      {{"x", "-q", "-", "y"}, "operand=x quiet operand=- operand=y"},
      {{"--", "--quiet", "-q"}, "operand=--quiet operand=-q"},
      {{"--quiet=1", "-x", "--bogus", "--file", "f"},
       "unknown=--quiet=1 unknown=-x "
       "unknown=--bogus file=f"},
      {{"-q", "-h", "--quiet"}, "quiet status=0"},  // a step's status ends the reading
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(read(c.args), c.seen) << joined;
  }
  // A second reading starts afresh.
  EXPECT_EQ(read({"-q"}), "quiet");
}

TEST(CliOptions, NamesTheOptionsAnAbbreviationFits) {
  const cli::Option options[] = {
      {"time", 0, true, {}}, {"txt", 0, true, {}}, {"tone", 0, false, {}}, {"scale", 0, true, {}}};
  const struct {
    const char* argument;
    const char* names;
    const char* refusal;  // what every program says of it
  } cases[] = {
      {"--t", "--time, --txt or --tone", "'--t' may be --time, --txt or --tone"},
      {"--t=5", "--time, --txt or --tone", "'--t=5' may be --time, --txt or --tone"},
      {"--to", "", "unknown option '--to'"},  // unique: getopt takes it
      {"--x", "", "unknown option '--x'"},
      {"-t", "", "unknown option '-t'"},
      {"--", "", "unknown option '--'"},
      {"t", "", "unknown argument 't'"},
      {"-", "", "unknown argument '-'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::ambiguous(c.argument, options), c.names) << c.argument;
    EXPECT_EQ(cli::refusal(c.argument, options), c.refusal) << c.argument;
  }
  const cli::Option two[] = {{"time", 0, false, {}}, {"timer", 0, true, {}}};
  EXPECT_EQ(cli::ambiguous("--tim", two), "--time or --timer");
  EXPECT_EQ(cli::ambiguous("--time=5", two), "");  // --time itself, which takes no value
}

}  // namespace
