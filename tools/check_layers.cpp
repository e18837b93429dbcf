// zmyrk-check-layers [ROOT]
// zmyrk-check-layers --table
// Checks every C++ source file of the tree at ROOT (default: the current directory) against the
// layers: each #include, each name qualified with a layer's namespace (screen::, platform::,
// game::, replay::, test_support::), and the namespaces a library file opens. The layers and what
// each sees are the table kLayers below, and nothing else: the findings say its rows, and
// --table prints it as ARCHITECTURE.md shows it (check_layers_test holds the two together).
//
// Besides: screen/, the services and game/ include no header but the standard library's (the
// back ends own the system); a project header is included by its path from the root; a file in
// screen/, platform/, game/, replay/ or test_support/ opens only the namespace of its folder
// (platform/terminal/ -> platform::terminal) or one inside it. Folders that begin with a dot,
// top-level folders that begin with "build" or "obj-", build trees (a folder with a
// CMakeCache.txt) and npm's node_modules are not read; a C++ file in any other folder is in no
// layer.
//
// Prints "file:line: what is wrong" for every finding and exits 1 if there is any, 0 when there
// is none, 2 when the command line is wrong or ROOT is no folder.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Layer {
  kScreen,
  kServices,
  kBackEnd,
  kFrontEnd,
  kGame,
  kReplay,
  kApps,
  kSupport,
  kTools,
  kTests,
  kBench
};

constexpr unsigned bit(Layer l) {
  return 1u << static_cast<unsigned>(l);
}

// The back ends that a live game is shown in and typed on: only the programs and the test side
// see them, never the replay (a cast is drawn by platform/text, no terminal of the player's).
constexpr std::string_view kFrontEnds[] = {"terminal", "window", "web"};

// What lies below the programs and the test side.
constexpr unsigned kBelowReplay =
    bit(Layer::kGame) | bit(Layer::kBackEnd) | bit(Layer::kServices) | bit(Layer::kScreen);
constexpr unsigned kReplayAndBelow = bit(Layer::kReplay) | kBelowReplay;
constexpr unsigned kProgramsSee = bit(Layer::kFrontEnd) | kReplayAndBelow;
constexpr unsigned kSupportAndBelow = bit(Layer::kSupport) | kProgramsSee;

struct LayerRow {
  Layer layer;
  std::string_view folder;    // the top-level folder
  unsigned sees = 0;          // bit() of each other layer its files may use; each sees itself
  bool system = true;         // may include the system's headers, not only the standard library's
  bool own_namespace = true;  // opens only its folder's namespace (or one inside it)
  // How the table and the findings say it, when not just `folder/`: the files in it, the layer
  // in another row's list, and its files as the subject of what they see.
  std::string_view where = {}, name = {}, subject = {};
};

// The layers, bottom up (the order the table shows them in); a row sees only rows above it,
// except that the back ends see one another (a front end sees none of the others).
constexpr LayerRow kLayers[] = {
    {.layer = Layer::kScreen, .folder = "screen", .system = false},
    {.layer = Layer::kServices,
     .folder = "platform",
     .sees = bit(Layer::kScreen),
     .system = false,
     .where = "`platform/*.h`, `platform/*.cpp` (the services)",
     .name = "the services",
     .subject = "the services see"},
    {.layer = Layer::kBackEnd,
     .folder = "platform",
     .sees = bit(Layer::kBackEnd) | bit(Layer::kServices) | bit(Layer::kScreen),
     .where = "`platform/PART/` (any other back end)",
     .name = "the back ends",
     .subject = "a back end sees"},
    {.layer = Layer::kFrontEnd,
     .folder = "platform",
     .sees = bit(Layer::kBackEnd) | bit(Layer::kServices) | bit(Layer::kScreen),
     .where = "`platform/terminal/`, `platform/window/`, `platform/web/` (a front end)",
     .name = "the front ends",
     .subject = "a front end sees"},
    {.layer = Layer::kGame, .folder = "game", .sees = bit(Layer::kServices), .system = false},
    {.layer = Layer::kReplay, .folder = "replay", .sees = kBelowReplay},
    {.layer = Layer::kApps, .folder = "apps", .sees = kProgramsSee, .own_namespace = false},
    {.layer = Layer::kSupport, .folder = "test_support", .sees = kReplayAndBelow},
    {.layer = Layer::kTools, .folder = "tools", .sees = kSupportAndBelow, .own_namespace = false},
    {.layer = Layer::kTests, .folder = "tests", .sees = kSupportAndBelow, .own_namespace = false},
    {.layer = Layer::kBench, .folder = "bench", .sees = kSupportAndBelow, .own_namespace = false},
};

static_assert(
    [] {
      for (std::size_t k = 0; k < std::size(kLayers); ++k)
        if (static_cast<std::size_t>(kLayers[k].layer) != k) return false;
      return true;
    }(),
    "kLayers holds each layer at its own number");

const LayerRow& row_of(Layer l) {
  return kLayers[static_cast<std::size_t>(l)];
}

std::string folder_of(const LayerRow& row) {
  return "`" + std::string(row.folder) + "/`";
}
std::string where_of(const LayerRow& row) {
  return row.where.empty() ? folder_of(row) : std::string(row.where);
}
std::string name_of(const LayerRow& row) {
  return row.name.empty() ? folder_of(row) : std::string(row.name);
}
std::string subject_of(const LayerRow& row) {
  return row.subject.empty() ? folder_of(row) + " sees" : std::string(row.subject);
}

std::string plain(std::string_view marked) {  // without the table's backticks
  std::string out;
  for (const char c : marked)
    if (c != '`') out += c;
  return out;
}

// What a row sees besides itself, the nearest layer first: "`game/`, the back ends, ...".
std::string seen_by(const LayerRow& row, std::string_view last_separator) {
  std::vector<std::string> names;
  for (auto r = std::rbegin(kLayers); r != std::rend(kLayers); ++r)
    if (row.sees & bit(r->layer)) names.push_back(name_of(*r));
  if (names.empty()) return "nothing but itself";
  std::string out;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) out += k + 1 == names.size() ? last_separator : ", ";
    out += names[k];
  }
  return out;
}

// The table as ARCHITECTURE.md has it.
std::string table() {
  std::string out = "| a file in | sees |\n|---|---|\n";
  for (const LayerRow& row : kLayers)
    out += "| " + where_of(row) + " | " + seen_by(row, ", ") + " |\n";
  return out;
}

struct Unit {
  Layer layer;
  std::string part;  // the back end's folder name, for kBackEnd and kFrontEnd
  friend bool operator==(const Unit&, const Unit&) = default;
};

std::string describe(const Unit& u) {
  if (u.layer == Layer::kBackEnd) return "the back end platform/" + u.part + "/";
  if (u.layer == Layer::kFrontEnd) return "the front end platform/" + u.part + "/";
  return plain(name_of(row_of(u.layer)));
}

// What a layer sees, as the finding says it.
std::string rule(Layer from) {
  const LayerRow& row = row_of(from);
  const std::string sees = plain(seen_by(row, " and "));
  return plain(subject_of(row)) + (row.sees == 0 ? " " : " only ") + sees;
}

bool may_use(const Unit& from, const Unit& to) {
  return from == to || (row_of(from.layer).sees & bit(to.layer)) != 0;
}

// The layer of a path relative to the root, or nothing.
std::optional<Unit> unit_of(const fs::path& rel) {
  std::vector<std::string> parts;
  for (const auto& p : rel) parts.push_back(p.string());
  if (parts.size() < 2) return std::nullopt;
  if (parts[0] == "platform") {
    if (parts.size() == 2) return Unit{Layer::kServices, ""};
    const bool front =
        std::find(std::begin(kFrontEnds), std::end(kFrontEnds), parts[1]) != std::end(kFrontEnds);
    return Unit{front ? Layer::kFrontEnd : Layer::kBackEnd, parts[1]};
  }
  for (const LayerRow& row : kLayers)
    if (parts[0] == row.folder) return Unit{row.layer, ""};
  return std::nullopt;
}

// "screen/, platform/, ... and bench/": every folder of a layer.
std::string layer_folders() {
  std::vector<std::string> folders;
  for (const LayerRow& row : kLayers) {
    const std::string folder = std::string(row.folder) + "/";
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  std::string out;
  for (std::size_t k = 0; k < folders.size(); ++k)
    out += (k == 0 ? "" : k + 1 == folders.size() ? " and " : ", ") + folders[k];
  return out;
}

bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The text with comments and the insides of string and character literals turned into blanks,
// line breaks kept, so that what is left is code at the same lines and columns.
std::string code_only(const std::string& text) {
  std::string out = text;
  const std::size_t n = text.size();
  const auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < n; ++k)
      if (out[k] != '\n') out[k] = ' ';
  };
  std::size_t run = std::string::npos;  // start of the identifier or number being read
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (ident_char(c)) {
      if (run == std::string::npos) run = i;
      ++i;
      continue;
    }
    const std::string_view prefix =
        run == std::string::npos ? std::string_view{} : std::string_view(text).substr(run, i - run);
    const bool number = !prefix.empty() && std::isdigit(static_cast<unsigned char>(prefix[0]));
    run = std::string::npos;
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      const std::size_t end = text.find('\n', i);
      blank(i, end);
      i = end == std::string::npos ? n : end;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? n : end + 2;
      blank(i, stop);
      i = stop;
    } else if (c == '"' && !prefix.empty() && prefix.back() == 'R' && !number) {
      // A raw string: R"delim( ... )delim"
      const std::size_t open = text.find('(', i);
      if (open == std::string::npos) return out;
      const std::string close = ")" + text.substr(i + 1, open - i - 1) + "\"";
      const std::size_t end = text.find(close, open);
      const std::size_t stop = end == std::string::npos ? n : end + close.size();
      blank(i + 1, stop - 1);
      i = stop;
    } else if (c == '"' || (c == '\'' && !number)) {
      std::size_t k = i + 1;
      while (k < n && text[k] != c && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
      blank(i + 1, k);
      i = k + 1;
    } else {
      ++i;
    }
  }
  return out;
}

struct Finding {
  std::string file;
  int line;
  std::string what;
};

class Checker {
 public:
  explicit Checker(fs::path root) : root_(std::move(root)) {}

  std::vector<fs::path> sources() const {
    static const std::set<std::string> kExtensions = {".h",   ".hh",  ".hpp", ".c",  ".cc",
                                                      ".cpp", ".cxx", ".inl", ".ipp"};
    std::vector<fs::path> files;
    const auto consider = [&](const fs::directory_entry& e) {
      if (e.is_regular_file() && kExtensions.count(e.path().extension().string()))
        files.push_back(fs::relative(e.path(), root_));
    };
    // A build tree, wherever it is (CMake leaves C++ sources of its own in it), is not ours, nor
    // are the packages npm installs (some carry C sources).
    const auto skipped = [](const fs::path& dir) {
      return dir.filename().string().starts_with(".") || dir.filename() == "node_modules" ||
             fs::exists(dir / "CMakeCache.txt");
    };
    for (const auto& top : fs::directory_iterator(root_)) {
      const std::string name = top.path().filename().string();
      if (name.starts_with("build") || name.starts_with("obj-")) continue;
      if (!top.is_directory()) {
        consider(top);
        continue;
      }
      if (skipped(top.path())) continue;
      for (auto e = fs::recursive_directory_iterator(top.path()); e != fs::end(e); ++e) {
        if (e->is_directory() && skipped(e->path()))
          e.disable_recursion_pending();
        else
          consider(*e);
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  void check(const fs::path& rel) {
    file_ = rel.generic_string();
    std::ifstream in(root_ / rel, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto unit = unit_of(rel);
    if (!unit) {
      find(1, "a C++ file in no layer: the layers are " + layer_folders());
      return;
    }
    from_ = *unit;
    const std::string code = code_only(text);
    check_includes(rel, text, code);
    check_names(rel, code);
  }

  const std::vector<Finding>& findings() const { return findings_; }

 private:
  void find(int line, const std::string& what) { findings_.push_back({file_, line, what}); }

  static std::vector<std::string_view> lines_of(std::string_view s) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= s.size();) {
      const std::size_t end = std::min(s.find('\n', start), s.size());
      lines.push_back(s.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  void check_includes(const fs::path& rel, const std::string& text, const std::string& code) {
    const auto raw = lines_of(text);
    const auto stripped = lines_of(code);
    for (std::size_t k = 0; k < stripped.size(); ++k) {
      std::string_view l = stripped[k];
      const auto skip_blanks = [&] {
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
      };
      skip_blanks();
      if (!l.starts_with("#")) continue;
      l.remove_prefix(1);
      skip_blanks();
      if (!l.starts_with("include")) continue;
      // The path is read from the line as written: the stripped one has blanked its quotes.
      const std::string_view line = raw[k];
      const std::size_t open = line.find_first_of("\"<", line.find("include") + 7);
      if (open == std::string_view::npos) continue;
      const char close = line[open] == '"' ? '"' : '>';
      const std::size_t end = line.find(close, open + 1);
      if (end == std::string_view::npos) continue;
      include(rel, static_cast<int>(k + 1), std::string(line.substr(open + 1, end - open - 1)),
              close == '>');
    }
  }

  void include(const fs::path& rel, int line, const std::string& path, bool angled) {
    const std::string shown = angled ? "<" + path + ">" : "\"" + path + "\"";
    if (fs::is_regular_file(root_ / path)) {
      use(line, fs::path(path), "includes " + shown);
      return;
    }
    if (angled) {
      if (!row_of(from_.layer).system && path.find_first_of("./") != std::string::npos)
        find(line,
             "includes " + shown + ": " + describe(from_) +
                 " includes no header but the standard library's; the back ends own the system");
      return;
    }
    const fs::path beside = rel.parent_path() / path;
    if (fs::is_regular_file(root_ / beside)) {
      find(line, "includes " + shown +
                     " by a path from its own folder; write it from the root: \"" +
                     fs::path(beside).lexically_normal().generic_string() + "\"");
      use(line, beside.lexically_normal(), "includes " + shown);
      return;
    }
    find(line, "includes " + shown + ", which is no file of the tree");
  }

  // A use of the file or folder at target (relative to the root).
  void use(int line, const fs::path& target, const std::string& how) {
    const auto to = unit_of(target);
    if (!to) {
      find(line, how + ", which is in no layer");
    } else if (!may_use(from_, *to)) {
      find(line, how + " of " + describe(*to) + ": " + rule(from_.layer));
    }
  }

  void check_names(const fs::path& rel, const std::string& code) {
    static const std::set<std::string> kRoots = {"screen", "platform", "game", "replay",
                                                 "test_support"};
    const std::string folder = rel.parent_path().generic_string();
    std::string own;  // the namespace of the file's folder
    for (const char c : folder) own += c == '/' ? std::string("::") : std::string(1, c);
    int depth = 0, line = 1;
    const std::size_t n = code.size();
    const auto skip_space = [&](std::size_t i) {
      while (i < n && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
      return i;
    };
    // A qualified name from i: "a::b::c", and where it ends.
    const auto qualified = [&](std::size_t i, std::size_t& end) {
      std::string name;
      for (;;) {
        std::size_t k = i;
        while (k < n && ident_char(code[k])) ++k;
        if (k == i) break;
        name += code.substr(i, k - i);
        end = k;
        const std::size_t after = skip_space(k);
        if (after + 1 < n && code[after] == ':' && code[after + 1] == ':' &&
            ident_char(code[skip_space(after + 2)])) {
          name += "::";
          i = skip_space(after + 2);
        } else {
          break;
        }
      }
      return name;
    };
    std::string previous;  // the name just before, with nothing but blanks between
    for (std::size_t i = 0; i < n;) {
      const char c = code[i];
      if (!ident_char(c)) {
        if (c == '\n') ++line;
        if (c == '{') ++depth;
        if (c == '}') --depth;
        if (!std::isspace(static_cast<unsigned char>(c))) previous.clear();
        ++i;
        continue;
      }
      std::size_t end = i;
      const std::string name = qualified(i, end);
      const int name_line = line;
      for (std::size_t k = i; k < end; ++k) line += code[k] == '\n';
      const std::size_t head_end = name.find("::");
      const std::string head = name.substr(0, head_end);
      std::size_t before = i;
      while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1]))) --before;
      const bool nested = before >= 2 && code[before - 1] == ':' && code[before - 2] == ':' &&
                          before >= 3 && ident_char(code[before - 3]);
      if (previous == "namespace" && code[skip_space(end)] == '{') {
        if (depth == 0 && row_of(from_.layer).own_namespace && name != own &&
            !name.starts_with(own + "::"))
          find(name_line, "opens namespace " + name + " in " + folder +
                              "/: a file opens the namespace of its folder (" + own +
                              ") or one inside it");
      } else if (head_end != std::string::npos && kRoots.count(head) && !nested) {
        use(name_line, layer_path(name), "uses " + name);
      }
      previous = name;
      i = end;
    }
  }

  // The folder a qualified name's namespace stands for: platform::terminal:: is platform/terminal/
  // when there is such a folder, the services otherwise.
  fs::path layer_path(const std::string& name) const {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
      const std::size_t sep = name.find("::", start);
      parts.push_back(name.substr(start, sep - start));
      if (sep == std::string::npos) break;
      start = sep + 2;
    }
    if (parts[0] == "platform" && parts.size() >= 2 &&
        fs::is_directory(root_ / "platform" / parts[1]))
      return fs::path("platform") / parts[1] / "x";
    return fs::path(parts[0]) / "x";
  }

  fs::path root_;
  std::string file_;
  Unit from_{Layer::kScreen, ""};
  std::vector<Finding> findings_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--table") {
    std::cout << table();
    return std::cout.flush() ? 0 : 1;
  }
  if (argc > 2 ||
      (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help"))) {
    std::cerr << "usage: zmyrk-check-layers [ROOT]\n       zmyrk-check-layers --table\n";
    return 2;
  }
  const fs::path root = argc == 2 ? fs::path(argv[1]) : fs::current_path();
  if (!fs::is_directory(root)) {
    std::cerr << "zmyrk-check-layers: " << root.string() << " is no folder\n";
    return 2;
  }
  Checker checker(root);
  const auto files = checker.sources();
  for (const auto& f : files) checker.check(f);
  for (const auto& f : checker.findings())
    std::cout << f.file << ":" << f.line << ": " << f.what << "\n";
  if (!checker.findings().empty()) {
    std::cout << checker.findings().size() << " wrong-way dependencies, in " << files.size()
              << " files\n";
    return 1;
  }
  std::cout << files.size() << " files, every dependency the way the layers allow\n";
  return 0;
}
