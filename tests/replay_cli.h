// What the tests of zmyrk-replay from the outside share: the tool run on a script, a scratch
// directory, a PNG picture read back with libpng.
#pragma once

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace replay_cli {

struct Outcome {
  int status = -1;
  std::string out, err;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the tool with a script on standard input and the given arguments.
inline Outcome replay(const std::string& args, const std::string& stdin_text = "") {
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

// Whether a program is on PATH.
inline bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The run's clock from the JSON.
inline std::uint64_t clock_of(const std::string& json) {
  const auto at = json.find("\"clock\": ");
  return at == std::string::npos ? 0 : std::stoull(json.substr(at + 9));
}

// A scratch directory of the test's own, removed with everything in it.
struct ScratchDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("zmyrk-png-" + std::to_string(::getpid()));
  ScratchDir() {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path))
      out.insert(e.path().filename().string());
    return out;
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::string error;
};

inline Picture read_png(const std::string& path) {
  Picture p;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    p.error = image.message;
    return p;
  }
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
    p.error = image.message;
    png_image_free(&image);
    return p;
  }
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  return p;
}

}  // namespace replay_cli
