// zmyrk-replay [--time SECONDS] [--wav FILE] [--svg FILE] [--png FILE [--scale N]] [SCRIPT]
// Plays the game against a key script in virtual time, with no terminal and no audio device,
// and prints the end state as one JSON object; --svg and --png also draw the end screen as a
// picture (--png pixel for pixel as the VGA card shows it, --scale times larger).
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "replay/png.h"
#include "replay/replay.h"
#include "replay/svg.h"
#include "replay/wav_export.h"

namespace {

constexpr const char* kUsage =
    "usage: zmyrk-replay [--time SECONDS] [--wav FILE] [--svg FILE] [--png FILE [--scale N]] "
    "[SCRIPT]";

int usage_error(const std::string& why) {
  std::cerr << "zmyrk-replay: " << why << "\n" << kUsage << "\n";
  return 2;
}

// A value that cannot be used, or a file that cannot be written: one line says why.
int fail(const std::string& why) {
  std::cerr << "zmyrk-replay: " << why << "\n";
  return 2;
}

// The calendar second as the old 32-bit clock held it: 0 to 4294967295, digits only (no sign).
std::optional<std::uint32_t> parse_seconds(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> parse_scale(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
      value < replay::kMinPngScale || value > replay::kMaxPngScale)
    return std::nullopt;
  return value;
}

// A length of virtual time as hours:minutes:seconds.milliseconds.
std::string clock_text(std::uint64_t ms) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%llu:%02u:%02u.%03u",
                static_cast<unsigned long long>(ms / 3'600'000),
                static_cast<unsigned>(ms / 60'000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                static_cast<unsigned>(ms % 1000));
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t seconds = 0;
  std::optional<std::string> wav_path;
  std::optional<std::string> svg_path;
  std::optional<std::string> png_path;
  std::optional<int> scale;
  std::optional<std::string> script_path;
  for (int a = 1; a < argc; ++a) {
    const std::string_view arg = argv[a];
    // Options take their value as the next argument or after '='.
    const auto value_of = [&](std::string_view name) -> std::optional<std::string_view> {
      if (arg == name) {
        if (a + 1 >= argc) return std::nullopt;
        return std::string_view(argv[++a]);
      }
      return arg.substr(name.size() + 1);
    };
    if (arg == "--time" || arg.starts_with("--time=")) {
      const auto v = value_of("--time");
      const auto s = v ? parse_seconds(*v) : std::nullopt;
      if (!s) return usage_error("--time wants a whole number of seconds, 0 to 4294967295");
      seconds = *s;
    } else if (arg == "--wav" || arg.starts_with("--wav=")) {
      const auto v = value_of("--wav");
      if (!v || v->empty()) return usage_error("--wav wants a file name");
      wav_path = std::string(*v);
    } else if (arg == "--svg" || arg.starts_with("--svg=")) {
      const auto v = value_of("--svg");
      if (!v || v->empty()) return usage_error("--svg wants a file name");
      svg_path = std::string(*v);
    } else if (arg == "--png" || arg.starts_with("--png=")) {
      const auto v = value_of("--png");
      if (!v || v->empty()) return usage_error("--png wants a file name");
      png_path = std::string(*v);
    } else if (arg == "--scale" || arg.starts_with("--scale=")) {
      const auto v = value_of("--scale");
      scale = v ? parse_scale(*v) : std::nullopt;
      if (!scale)
        return fail("--scale wants a whole number from " + std::to_string(replay::kMinPngScale) +
                    " to " + std::to_string(replay::kMaxPngScale) + ", not '" +
                    std::string(v.value_or("")) + "'");
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage << "\n";
      return 0;
    } else if (arg.starts_with("-") && arg != "-") {
      return usage_error("unknown option '" + std::string(arg) + "'");
    } else if (script_path) {
      return usage_error("only one script may be named");
    } else {
      script_path = std::string(arg);
    }
  }

  if (scale && !png_path) return fail("--scale enlarges the --png picture; there is none");

  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  bool parsed = false;
  if (!script_path || *script_path == "-") {
    parsed = platform::script::parse_key_script(std::cin, keys, error);
  } else {
    std::ifstream file(*script_path);
    if (!file) {
      std::cerr << "zmyrk-replay: cannot open " << *script_path << "\n";
      return 2;
    }
    parsed = platform::script::parse_key_script(file, keys, error);
  }
  if (!parsed) {
    std::cerr << "zmyrk-replay: " << script_path.value_or("<stdin>") << ": " << error << "\n";
    return 2;
  }

  // The game reads the clock as a signed 32-bit count; the same 32 bits either way.
  const auto result = replay::run(std::move(keys), static_cast<std::int32_t>(seconds));
  if (wav_path) {
    const std::uint64_t end_ms = result.host->clock_ms();
    switch (replay::write_tones_wav(*wav_path, result.host->tones(), end_ms)) {
      case replay::WavOutcome::kWritten:
        break;
      case replay::WavOutcome::kTooLong:
        std::cerr << "zmyrk-replay: --wav: the run lasts " << end_ms << " ms ("
                  << clock_text(end_ms)
                  << "), longer than a WAV file can hold (4 GiB: " << replay::kMaxWavMs << " ms, "
                  << clock_text(replay::kMaxWavMs) << "); nothing was written to " << *wav_path
                  << "\n";
        return 2;
      case replay::WavOutcome::kCannotWrite:
        std::cerr << "zmyrk-replay: cannot write " << *wav_path << "\n";
        return 2;
    }
  }
  if (svg_path) {
    std::ofstream svg(*svg_path, std::ios::binary);
    svg << replay::to_svg(result.console->cells());
    if (!svg.flush()) {
      std::cerr << "zmyrk-replay: cannot write " << *svg_path << "\n";
      return 2;
    }
  }
  if (png_path) {
    const platform::Console& con = *result.console;
    const std::string why = replay::write_screen_png(
        *png_path, con.cells(), {con.cursor_visible(), con.cursor_column(), con.cursor_row()},
        scale.value_or(1));
    if (!why.empty()) return fail(why);
  }
  std::cout << replay::to_json(result);
  return 0;
}
