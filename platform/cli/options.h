// The command line of every program, read one way: GNU getopt_long, so "--opt VALUE",
// "--opt=VALUE" and a unique abbreviation of a long name all work, options and operands in any
// order, "--" ending the options. Each program brings a table of its options and what each does.
#pragma once

#include <getopt.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cli {

// What an option, an operand or a mistake does: nothing to say (go on with the next), or the
// exit status the program ends with now (it has already said why).
using Step = std::optional<int>;

struct Option {
  const char* name;          // the long name, without its dashes: "time" for --time
  char letter = 0;           // a one-letter form ('h' for -h), or 0 for none
  bool takes_value = false;  // the value follows as the next argument or after '='
  // Called with the value (empty when there is none, or it was missing at the end).
  std::function<Step(std::string_view value)> take;
};

// What an option without a value does when all it does is switch `on` on.
inline std::function<Step(std::string_view)> turn_on(bool& on) {
  return [&on](std::string_view) -> Step {
    on = true;
    return {};
  };
}

struct Arguments {
  std::span<const Option> options;
  std::function<Step(std::string_view operand)> operand;   // an argument that is no option
  std::function<Step(std::string_view argument)> unknown;  // as the user wrote it
};

// Reads argv in order and calls what each argument asks for. Returns the first status a step
// returned, or nothing once every argument was taken.
inline Step read_arguments(int argc, char** argv, const Arguments& args) {
  std::vector<option> longs;
  // '-': operands come back in order as code 1; ':': a missing value comes back as ':'.
  std::string letters = "-:";
  for (std::size_t i = 0; i < args.options.size(); ++i) {
    const Option& o = args.options[i];
    longs.push_back({o.name, o.takes_value ? required_argument : no_argument, nullptr,
                     static_cast<int>(256 + i)});
    if (o.letter != 0) letters += std::string(1, o.letter) + (o.takes_value ? ":" : "");
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  const auto index_of = [&](int code) -> std::optional<std::size_t> {
    if (code >= 256 && static_cast<std::size_t>(code - 256) < args.options.size())
      return static_cast<std::size_t>(code - 256);
    for (std::size_t i = 0; i < args.options.size(); ++i)
      if (code != 0 && args.options[i].letter == code) return i;
    return std::nullopt;
  };
  opterr = 0;  // every message is the program's own
  optind = 0;  // start afresh
  for (int code; (code = getopt_long(argc, argv, letters.c_str(), longs.data(), nullptr)) != -1;) {
    Step step;
    if (code == 1) {
      step = args.operand(optarg);
    } else if (code == ':') {
      step = args.options[index_of(optopt).value()].take("");
    } else if (code == '?') {
      // A short option is named by optopt; a long one (unknown, ambiguous, or given a value it
      // does not take) only by the argument it came in.
      const bool letter = optopt > 0 && optopt < 256;
      step = args.unknown(letter ? "-" + std::string(1, static_cast<char>(optopt))
                                 : std::string(argv[optind - 1]));
    } else {
      step = args.options[index_of(code).value()].take(optarg != nullptr ? optarg : "");
    }
    if (step) return step;
  }
  for (int a = optind; a < argc; ++a)  // after "--"
    if (const Step step = args.operand(argv[a])) return step;
  return std::nullopt;
}

// For an argument read_arguments refused: the long options it is an abbreviation of, when it
// fits more than one ("--t" or "--t=5": "--time or --txt"), so that the program can say it is
// not unique rather than unknown; empty otherwise.
inline std::string ambiguous(std::string_view argument, std::span<const Option> options) {
  if (!argument.starts_with("--")) return {};
  const std::string_view given = argument.substr(2, argument.find('=') - 2);
  std::vector<std::string_view> names;
  for (const Option& o : options) {
    if (o.name == given) return {};  // the option itself, refused for its value
    if (std::string_view(o.name).starts_with(given)) names.emplace_back(o.name);
  }
  if (given.empty() || names.size() < 2) return {};
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += std::string(i == 0                  ? ""
                        : i + 1 == names.size() ? " or "
                                                : ", ") +
            "--" + std::string(names[i]);
  return text;
}

// What every program says of an argument read_arguments refused, or of an operand it takes
// none of: "'--t' may be --time or --txt", "unknown option '--bogus'", "unknown argument 'x'".
inline std::string refusal(std::string_view argument, std::span<const Option> options) {
  const std::string quoted = "'" + std::string(argument) + "'";
  if (const std::string names = ambiguous(argument, options); !names.empty())
    return quoted + " may be " + names;
  return (argument.size() > 1 && argument[0] == '-' ? "unknown option " : "unknown argument ") +
         quoted;
}

// The width every program's --help and usage are laid out for: a terminal's, a manual page's.
inline constexpr std::size_t kHelpColumns = 80;

// Words laid out in lines of at most kHelpColumns (counted in bytes: every help text is ASCII),
// the first line begun by `lead`, every other by `indent` spaces. A word longer than a line has
// one of its own.
inline std::string lay_out(std::string lead, std::span<const std::string_view> words,
                           std::size_t indent) {
  std::string out = std::move(lead);
  std::size_t line_start = out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
  for (const std::string_view word : words) {
    if (out.size() - line_start > indent) {  // after a word of this line
      if (out.size() - line_start + 1 + word.size() > kHelpColumns) {
        line_start = out.size() + 1;
        out += "\n" + std::string(indent, ' ');
      } else {
        out += ' ';
      }
    }
    out += word;
  }
  return out;
}

// A usage as a manual page's synopsis: "usage: PROGRAM" and its bracketed groups, never split,
// each line after the first lined up under the first group. `again` begins a second form, under
// the first one's program ("       PROGRAM --board FILE...").
inline std::string synopsis(std::string_view program, std::span<const std::string> groups,
                            bool again = false) {
  const std::string lead = std::string(again ? "       " : "usage: ") + std::string(program) + " ";
  const std::vector<std::string_view> words(groups.begin(), groups.end());
  return lay_out(lead, words, lead.size());
}

// One option's lines of --help: the option (with its value's name) in a column of 18, what it
// does beside it wrapped at its spaces; an option too long for its column has a line of its own.
inline std::string help_option(std::string_view option, std::string_view text) {
  constexpr std::size_t kColumn = 18;
  std::string lead = "  " + std::string(option);
  if (lead.size() + 1 > kColumn)
    lead += "\n" + std::string(kColumn, ' ');
  else
    lead.resize(kColumn, ' ');
  std::vector<std::string_view> words;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
  }
  return lay_out(std::move(lead), words, kColumn) + "\n";
}

}  // namespace platform::cli
