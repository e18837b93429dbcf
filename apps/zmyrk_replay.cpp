// zmyrk-replay [--time SECONDS] [--wav FILE] [--svg FILE] [--txt FILE] [--png FILE] [--gif FILE]
//              [--webp FILE] [--mp4 FILE] [--cast FILE] [--scale N] [--calm] [--gloss] [SCRIPT]
// Plays the game against a key script in virtual time, with no terminal and no audio device,
// and prints the end state as one JSON object; each output option also writes the run in its
// own format (the end screen as a picture or as text, the tones as sound, every screen as a
// moving picture, a video or a terminal cast).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/clean_up.h"
#include "platform/cli/ending_signals.h"
#include "platform/cli/games_folder.h"
#include "platform/cli/options.h"
#include "platform/cli/output_file.h"
#include "platform/script/key_script.h"
#include "platform/script/recording_text.h"
#include "replay/board_files.h"
#include "replay/cast.h"
#include "replay/frames.h"
#include "replay/gif.h"
#include "replay/gloss.h"
#include "replay/link.h"
#include "replay/mp4.h"
#include "replay/png.h"
#include "replay/progress.h"
#include "replay/replay.h"
#include "replay/svg.h"
#include "replay/wav_export.h"
#include "replay/webp.h"

#ifndef ZMYRK_VERSION
#define ZMYRK_VERSION "unknown"
#endif

namespace {

namespace cli = platform::cli;

// What the writers draw from: the finished run and the options that shape a picture.
struct Run {
  const replay::Result& result;
  int scale = 1;       // --scale, for the outputs that take it
  bool gloss = false;  // --gloss
};

using platform::script::clock_text;

// Each writer makes its file at path from the run: an empty string, or why it could not (one
// line, naming the file).
std::string write_wav(const std::string& path, const Run& run) {
  const std::uint64_t end_ms = run.result.host->clock_ms();
  std::string why;
  switch (replay::write_tones_wav(path, run.result.host->tones(), end_ms, 1 << 16, &why)) {
    case replay::WavOutcome::kWritten:
      return {};
    case replay::WavOutcome::kTooLong:
      return "--wav: the run lasts " + std::to_string(end_ms) + " ms (" + clock_text(end_ms) +
             "), longer than a WAV file can hold (4 GiB: " + std::to_string(replay::kMaxWavMs) +
             " ms, " + clock_text(replay::kMaxWavMs) + "); nothing was written to " + path;
    case replay::WavOutcome::kCannotWrite:
      break;
  }
  return why;
}

std::string write_text_file(const std::string& path, const std::string& text) {
  std::string why;
  const auto file = platform::cli::OutputFile::open(path, why);
  if (!file) return why;
  file->write(text);
  return file->commit();
}

std::string write_svg(const std::string& path, const Run& run) {
  return write_text_file(path, replay::to_svg(run.result.console->cells()));
}

std::string write_txt(const std::string& path, const Run& run) {
  return write_text_file(path, replay::screen_text(*run.result.console));
}

std::string write_png(const std::string& path, const Run& run) {
  const platform::Console& con = *run.result.console;
  // With --gloss, the window's strip under the screen.
  std::span<const std::uint8_t> under;
  platform::live::StripRow strip{};
  if (run.gloss) under = strip = replay::gloss_strip(replay::gloss(con.cells()));
  return replay::write_screen_png(path, con.cells(),
                                  {con.cursor_visible(), con.cursor_column(), con.cursor_row()},
                                  run.scale, under);
}

// The outputs, in the order they are written; a new format is a writer and a row. A writer
// either makes its file from the finished run (write) or follows the run as it goes (open: it
// is given every screen, then finished when the run ends).
struct Output {
  const char* option;  // --OPTION FILE
  const char* help;    // what the file holds, for --help
  bool scaled;         // --scale enlarges it
  bool glossed;        // --gloss adds the gloss to it
  std::string (*write)(const std::string& path, const Run& run);
  replay::OpenSink open = nullptr;
};
constexpr Output kOutputs[] = {
    {"wav", "the tones as a WAV file (48000 Hz, 16-bit mono)", false, false, write_wav},
    {"svg", "the end screen as an SVG picture", false, false, write_svg},
    {"txt", "the end screen as 25 lines of UTF-8 text", false, false, write_txt},
    {"png", "the end screen as a PNG picture, as the VGA card showed it", true, true, write_png},
    {"gif", "every screen as an animated GIF, the end screen held 3 s", true, true, nullptr,
     replay::open_gif},
    {"webp", "every screen as an animated lossless WebP, the end held 3 s", true, true, nullptr,
     replay::open_webp},
    {"mp4", "a video with sound (H.264, a frame per screen; needs ffmpeg)", true, true, nullptr,
     replay::open_mp4},
    {"cast", "a terminal cast (asciicast v2, 80 x 25, the 16 colours)", false, true, nullptr,
     replay::open_cast},
};

// The usage, wrapped as a manual page's synopsis.
std::string usage() {
  std::vector<std::string> groups = {"[--result | --link [--base URL]]", "[--time SECONDS]"};
  for (const Output& o : kOutputs) groups.push_back(std::string("[--") + o.option + " FILE]");
  groups.insert(groups.end(), {"[--scale N]", "[--calm]", "[--gloss]", "[SCRIPT]"});
  const std::string board[] = {"--board FILE..."};
  return cli::synopsis("zmyrk-replay", groups) + "\n" + cli::synopsis("zmyrk-replay", board, true);
}

std::string help() {
  std::string text =
      usage() +
      "\nPlays the key script SCRIPT (standard input when none or -; last: the\n"
      "newest game zmyrk kept) and prints the end state as JSON; a recording whose\n"
      "screen lines do not hold says where on standard error (status 3).\n" +
      cli::help_option("--result", "print each game's result, one line a game, not the JSON") +
      cli::help_option("--link", "print the script's link, as the page's Share makes it") +
      cli::help_option("--base URL", "the page's address in the link (default index.html)") +
      cli::help_option("--board FILE...",
                       "check and rank the games of board files (-: standard input), recordings "
                       "and kept games' folders: their rows as JSON (status 3 when one failed or "
                       "is not a game)") +
      cli::help_option("--time SECONDS",
                       "the calendar second the game starts at (default: the recording's own, "
                       "else 0)");
  for (const Output& o : kOutputs)
    text += cli::help_option(std::string("--") + o.option + " FILE", o.help);
  return text +
         cli::help_option("--scale N", "the pictures " + std::to_string(replay::kMinPngScale) +
                                           " to " + std::to_string(replay::kMaxPngScale) +
                                           " times larger (default 1)") +
         cli::help_option("--calm",
                          "the moving pictures, the video and the cast with no part of the "
                          "screen changing colour more than 3 times a second (the victory)") +
         cli::help_option("--gloss",
                          "the English gloss of each screen's texts: a strip one text row high "
                          "under the pictures, subtitles in the video (off until a player turns "
                          "them on), a 26th row in the cast") +
         cli::help_option("--help", "this text") + cli::help_option("--version", "the version");
}

// The options that --scale enlarges (or --gloss adds to), for the message when none was given:
// "--png or --webp".
std::string outputs_that(bool Output::*which) {
  std::string names;
  for (const Output& o : kOutputs)
    if (o.*which) names += (names.empty() ? "--" : " or --") + std::string(o.option);
  return names;
}

int usage_error(const std::string& why) {
  std::cerr << "zmyrk-replay: " << why << "\n" << usage() << "\n";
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

// Two outputs that would be one file, or an output over the script being played: the one line
// that refuses them before anything is written, or an empty string.
std::string same_files(const std::optional<std::string> (&paths)[std::size(kOutputs)],
                       const std::string* script) {
  std::vector<std::pair<std::string, std::string>> seen;  // identity, what names it
  if (script != nullptr)
    seen.emplace_back(platform::cli::file_identity(*script), "the script " + *script);
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    if (!paths[i]) continue;
    const std::string named = std::string("--") + kOutputs[i].option + " " + *paths[i];
    const std::string identity = platform::cli::file_identity(*paths[i]);
    for (const auto& [other, other_named] : seen)
      if (other == identity)
        return other_named + " and " + named + " are one file; nothing was written";
    seen.emplace_back(identity, named);
  }
  return {};
}

// --board: the rows of every entry as JSON; status 3 when one failed or is not a game.
int check_boards(const std::vector<std::string>& files) {
  std::vector<replay::BoardRow> rows;
  std::string why;
  if (!replay::check_board_files(files, ZMYRK_VERSION, replay::board_workers(), rows, why))
    return fail(why);
  // A row at a time: a board of a hundred thousand lines is never one string.
  std::cout << "[";
  for (const replay::BoardRow& row : rows)
    std::cout << (&row == rows.data() ? "\n" : ",\n") << replay::row_json(row);
  std::cout << "\n]\n";
  if (const int status = platform::cli::finish_standard_output("zmyrk-replay", 2); status != 0)
    return status;
  for (const replay::BoardRow& row : rows)
    if (row.check == replay::kFailed || row.check == replay::kNotAGame) return 3;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A signal that ends the tool (Ctrl+C in a long export) leaves no half-made file behind.
  cli::clean_up_on_signals(cli::ending_signals());
  std::optional<std::uint32_t> seconds;
  std::optional<int> scale;
  std::optional<std::string> script_path;
  std::optional<std::string> paths[std::size(kOutputs)];
  bool results = false, link = false, board = false, calm = false, gloss = false;
  std::optional<std::string> base;
  std::vector<std::string> operands;

  std::vector<cli::Option> options = {
      {"time", 0, true,
       [&](std::string_view v) -> cli::Step {
         const auto s = parse_seconds(v);
         if (!s) return usage_error("--time wants a whole number of seconds, 0 to 4294967295");
         if (seconds) return usage_error("--time is given twice");
         seconds = *s;
         return {};
       }},
      {"scale", 0, true,
       [&](std::string_view v) -> cli::Step {
         if (scale) return usage_error("--scale is given twice");
         scale = parse_scale(v);
         if (!scale)
           return fail("--scale wants a whole number from " + std::to_string(replay::kMinPngScale) +
                       " to " + std::to_string(replay::kMaxPngScale) + ", not '" + std::string(v) +
                       "'");
         return {};
       }},
      {"calm", 0, false, cli::turn_on(calm)},
      {"gloss", 0, false, cli::turn_on(gloss)},
      {"result", 0, false, cli::turn_on(results)},
      {"link", 0, false, cli::turn_on(link)},
      {"board", 0, false, cli::turn_on(board)},
      {"base", 0, true,
       [&](std::string_view v) -> cli::Step {
         // A board splits its lines at white space, a link at its first '#'.
         const bool plain = std::none_of(v.begin(), v.end(), [](char c) {
           return c == '#' || c == ' ' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
         });
         if (!plain)
           return usage_error(
               "--base wants the page's address, with no '#', white space or control character");
         if (base) return usage_error("--base is given twice");
         base = std::string(v);
         return {};
       }},
      {"help", 'h', false,
       [](std::string_view) -> cli::Step {
         std::cout << help();
         return platform::cli::finish_standard_output("zmyrk-replay", 2);
       }},
      {"version", 0, false,
       [](std::string_view) -> cli::Step {
         std::cout << "zmyrk-replay " << ZMYRK_VERSION << "\n";
         return platform::cli::finish_standard_output("zmyrk-replay", 2);
       }},
  };
  for (std::size_t i = 0; i < std::size(kOutputs); ++i)
    options.push_back({kOutputs[i].option, 0, true, [&, i](std::string_view v) -> cli::Step {
                         const std::string option = std::string("--") + kOutputs[i].option;
                         if (v.empty()) return usage_error(option + " wants a file name");
                         if (paths[i]) return usage_error(option + " is given twice");
                         paths[i] = std::string(v);
                         return {};
                       }});
  const cli::Step step = cli::read_arguments(argc, argv,
                                             {.options = options,
                                              .operand = [&](std::string_view arg) -> cli::Step {
                                                operands.emplace_back(arg);
                                                return {};
                                              },
                                              .unknown = [&](std::string_view arg) -> cli::Step {
                                                return usage_error(cli::refusal(arg, options));
                                              }});
  if (step) return *step;

  bool scaled = false, glossed = false;
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    scaled |= kOutputs[i].scaled && paths[i];
    glossed |= kOutputs[i].glossed && paths[i];
  }
  if (scale && !scaled)
    return fail("--scale enlarges the " + outputs_that(&Output::scaled) +
                " picture; there is none");
  if (gloss && !glossed)
    return fail("--gloss is for the pictures, the video and the cast (" +
                outputs_that(&Output::glossed) + "); there is none");
  bool moving = false;
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) moving |= kOutputs[i].open && paths[i];
  if (calm && !moving)
    return fail("--calm is for the moving outputs (--gif, --webp, --mp4, --cast); there is none");
  bool outputs = false;
  for (const auto& path : paths) outputs |= path.has_value();
  if (link && (results || outputs))
    return usage_error("--link prints a link and plays nothing: no --result or output with it");
  if (base && !link) return usage_error("--base is the address of a --link; there is none");
  if (board) {
    if (link || results || outputs || seconds)
      return usage_error("--board prints its rows alone: no --link, --result, --time or output");
    if (operands.empty()) return usage_error("--board wants board files, recordings or folders");
    return check_boards(operands);
  }
  if (operands.size() > 1) return usage_error("only one script may be named");
  if (!operands.empty()) script_path = operands[0];

  // "last": the newest game zmyrk kept.
  namespace script = platform::script;
  std::string error;
  if (script_path == cli::kLastGame) {
    script_path = cli::last_kept_game(error);
    if (!script_path) return fail(error);
  }
  const bool from_stdin = !script_path || *script_path == "-";
  const std::string name = from_stdin ? "<stdin>" : *script_path;
  if (const std::string why = same_files(paths, from_stdin ? nullptr : &*script_path); !why.empty())
    return fail(why);
  std::string text;
  if (!(from_stdin ? script::read_script_text(0, name, text, error)
                   : script::read_script_file(*script_path, text, error)))
    return fail(error);
  script::Recording recording;
  if (!script::parse_recording(text, recording, error)) return fail(name + ": " + error);
  for (const std::string& said : script::said_warnings(recording, name, seconds.has_value()))
    std::cerr << "zmyrk-replay: " << said << "\n";
  // Without --time, a recording's own start second (its first line says it), else 0.
  if (!seconds) seconds = recording.start_seconds;
  if (link) {
    std::string why;
    const std::string made =
        replay::link_to(text, seconds.value_or(0), base.value_or("index.html"), &why);
    if (made.empty()) return fail(name + ": " + why);
    if (text.size() > replay::kMaxLinkText)
      std::cerr << "zmyrk-replay: " << name << ": more than " << (replay::kMaxLinkText >> 20)
                << " MiB: no board takes its link\n";
    std::cout << made << "\n";
    return platform::cli::finish_standard_output("zmyrk-replay", 2);
  }

  // An export of a long game shows how far it has come on a terminal's standard error, towards
  // the script's last key (the run ends soon after it, at the next key it waits for).
  bool exporting = false;
  for (const auto& path : paths) exporting |= path.has_value();
  replay::Progress progress(2,
                            exporting && !recording.keys.empty() ? recording.keys.back().at_ms : 0);
  const auto failed = [&progress](const std::string& why) {
    progress.erase();
    return fail(why);
  };

  // The game reads the clock as a signed 32-bit count; the same 32 bits either way.
  auto result =
      replay::prepare(std::move(recording.keys), static_cast<std::int32_t>(seconds.value_or(0)),
                      std::move(recording.marks));
  const replay::SinkStart start{
      scale.value_or(1), seconds.value_or(0),
      from_stdin ? "zmyrk" : "zmyrk: " + std::filesystem::path(name).filename().string(),
      result.host->tones(), gloss};
  // Every output is complete before any takes its place: one that fails leaves all as they were.
  cli::OutputBatch batch;
  std::unique_ptr<replay::FrameSink> sinks[std::size(kOutputs)];
  std::vector<replay::FrameSink*> feeds;
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    if (!paths[i] || kOutputs[i].open == nullptr) continue;
    std::string why;
    sinks[i] = kOutputs[i].open(*paths[i], start, why);
    if (!sinks[i]) return failed(why);
    feeds.push_back(sinks[i].get());
  }
  result.host->on_present = [&](const platform::ScreenView&) {
    progress.at(result.host->clock_ms());
  };
  const bool shown = replay::play(result, feeds, {}, {.calm = calm, .gloss = gloss});
  progress.finishing();
  const Run run{result, scale.value_or(1), gloss};
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    if (!paths[i]) continue;
    const std::string why = sinks[i] ? sinks[i]->finish(!shown) : kOutputs[i].write(*paths[i], run);
    if (!why.empty()) return failed(why);
  }
  progress.erase();
  if (const std::string why = batch.place(); !why.empty()) return fail(why);
  if (results) {
    for (const replay::GameResult& game : result.games)
      std::cout << replay::result_line(game) << "\n";
    if (result.games.empty()) std::cout << "no game: the run ended before a speed was chosen\n";
  } else {
    std::cout << replay::to_json(result);
  }
  if (const int status = platform::cli::finish_standard_output("zmyrk-replay", 2); status != 0)
    return status;
  if (const auto& went = result.host->screen_check().divergence()) {
    std::cerr << "zmyrk-replay: " << platform::script::divergence_text(name, *went) << "\n";
    return 3;
  }
  return 0;
}
