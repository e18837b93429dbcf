// zmyrk: the game in this terminal or in a window of its own, with sound where there is a sound
// card; a recording of the keys as it is played, or a recorded game played back.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "platform/cli/games_folder.h"
#include "platform/cli/options.h"
#include "platform/cli/output_file.h"
#include "platform/console.h"
#include "platform/live/front_end.h"
#include "platform/live/kept_games.h"
#include "platform/live/live_host.h"
#include "platform/live/recording.h"
#include "platform/script/key_script.h"
#include "platform/script/recording_text.h"
#include "platform/speaker/sdl_speaker.h"
#include "platform/terminal/front_end.h"
#include "platform/window/front_end.h"

#ifndef ZMYRK_VERSION
#define ZMYRK_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "usage: zmyrk [--window [--aspect]] [--mute] [--no-keep] [--record FILE] [--demo FILE|last]";

constexpr const char* kHelp =
    "Options:\n"
    "  --window        play in a window of its own, the text screen drawn as the VGA card\n"
    "                  drew it (without it: in this terminal)\n"
    "  --aspect        in the window, the old monitor's 4:3 (dots taller than wide)\n"
    "  --mute          play without sound (no audio device is opened)\n"
    "  --record FILE   write every key as it is taken to FILE, a new file, as a key script\n"
    "                  that zmyrk-replay (or zmyrk --demo) plays back to the same end\n"
    "  --no-keep       keep no copy of this game (every game is kept otherwise, the newest\n"
    "                  50, in $XDG_STATE_HOME/zmyrk/games or ~/.local/state/zmyrk/games)\n"
    "  --demo FILE     play the key script FILE live; Esc or Ctrl+C ends it, and in the\n"
    "                  terminal Ctrl+\\ too; \"last\": the newest game kept\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "Keys: arrows (or H K M P) steer, Esc or Ctrl+C ends the game in play; Ctrl+Z\n"
    "suspends it and Ctrl+\\ quits at any moment in the terminal; in the window F11 or\n"
    "Alt+Enter toggles full screen.\n";

int usage_error(const std::string& why) {
  std::fprintf(stderr, "zmyrk: %s; %s\n", why.c_str(), kUsage);
  return 2;
}

// The front ends the game is played in, each chosen by its option; the first is the default.
struct FrontEndRow {
  const char* option;  // its long option's name ("window" for --window); null for the default
  platform::live::OpenFrontEnd open;
  bool draws_picture;     // the VGA picture: --aspect applies
  const char* played_in;  // what a recording says the game was played in
};
constexpr FrontEndRow kFrontEnds[] = {
    {nullptr, platform::terminal::open_front_end, false, "the terminal"},
    {"window", platform::window::open_front_end, true, "a window"},
};

struct Options {
  const FrontEndRow* front_end = &kFrontEnds[0];
  bool aspect = false;
  bool mute = false;
  bool no_keep = false;
  std::optional<std::string> record;
  std::optional<std::string> demo;
};

// A demo's script, the start second it was recorded at (0 when it does not say) and its screen
// lines.
struct Demo {
  std::string path;
  std::vector<platform::script::ScriptedKey> keys;
  std::uint32_t start_seconds = 0;
  std::vector<platform::script::ScreenMark> marks;
};

// Reads a demo's script ("last": the newest kept game); a one-line reason when it cannot be
// played.
std::optional<Demo> read_demo(std::string path, std::string& why) {
  if (path == platform::cli::kLastGame) {
    const auto last = platform::cli::last_kept_game(why);
    if (!last) return std::nullopt;
    path = *last;
  }
  platform::script::Recording recording;
  if (!platform::script::read_recording(path, recording, why)) return std::nullopt;
  return Demo{path, std::move(recording.keys), recording.start_seconds.value_or(0),
              std::move(recording.marks)};
}

}  // namespace

int main(int argc, char** argv) {
  namespace cli = platform::cli;
  Options options;
  const auto flag = [](bool& on) {
    return [&on](std::string_view) -> cli::Step {
      on = true;
      return {};
    };
  };
  const auto file = [](std::optional<std::string>& path, const char* why) {
    return [&path, why](std::string_view v) -> cli::Step {
      if (v.empty()) return usage_error(why);
      path = std::string(v);
      return {};
    };
  };
  std::vector<cli::Option> options_read = {
      {"help", 'h', false,
       [](std::string_view) -> cli::Step {
         std::printf("%s\n%s", kUsage, kHelp);
         return platform::cli::finish_standard_output("zmyrk", 1);
       }},
      {"version", 0, false,
       [](std::string_view) -> cli::Step {
         std::printf("zmyrk %s\n", ZMYRK_VERSION);
         return platform::cli::finish_standard_output("zmyrk", 1);
       }},
      {"aspect", 0, false, flag(options.aspect)},
      {"mute", 0, false, flag(options.mute)},
      {"no-keep", 0, false, flag(options.no_keep)},
      {"record", 0, true, file(options.record, "--record wants a file name")},
      {"demo", 0, true, file(options.demo, "--demo wants a file name")},
  };
  for (const FrontEndRow& row : kFrontEnds)
    if (row.option != nullptr)
      options_read.push_back({row.option, 0, false, [&options, &row](std::string_view) {
                                options.front_end = &row;
                                return cli::Step{};
                              }});
  const auto unknown = [&options_read](std::string_view arg) -> cli::Step {
    const std::string names = cli::ambiguous(arg, options_read);
    return usage_error(names.empty() ? "unknown argument '" + std::string(arg) + "'"
                                     : "'" + std::string(arg) + "' may be " + names);
  };
  if (const cli::Step step = cli::read_arguments(
          argc, argv, {.options = options_read, .operand = unknown, .unknown = unknown}))
    return *step;

  if (options.aspect && !options.front_end->draws_picture)
    return usage_error("--aspect is for --window");

  // Everything that cannot work is said before anything is drawn.
  std::string why;
  std::optional<Demo> demo;
  if (options.demo) {
    demo = read_demo(*options.demo, why);
    if (!demo) {
      // The script's fault, not the command line's: no usage line.
      std::fprintf(stderr, "zmyrk: %s\n", why.c_str());
      return 2;
    }
  }
  // The lines under the game's screen: a line's owner reserves it before the front end opens.
  platform::live::Strip strip;
  std::unique_ptr<platform::live::FrontEnd> front_end =
      options.front_end->open({.four_by_three = options.aspect, .strip = &strip}, why);
  if (!front_end) {
    std::fprintf(stderr, "zmyrk: %s\n", why.c_str());
    return 1;
  }
  // The game's time() is the calendar second it started at plus its own clock: a recording
  // keeps that second, a demo plays at the one it was recorded at.
  const std::uint32_t start_seconds =
      demo ? demo->start_seconds : static_cast<std::uint32_t>(std::time(nullptr));
  const std::string made_by =
      std::string("zmyrk ") + ZMYRK_VERSION + " in " + options.front_end->played_in;
  std::unique_ptr<platform::live::FileRecorder> recorder;
  if (options.record) {
    recorder = platform::live::FileRecorder::create(*options.record, start_seconds, made_by, why);
    if (!recorder) {
      std::fprintf(stderr, "zmyrk: %s\n", why.c_str());
      return 1;
    }
  }

  // The sound card opens while the game starts: the intro does not wait for SDL's probing.
  std::unique_ptr<platform::speaker::SdlSpeaker> sound_card;
  if (!options.mute) sound_card = platform::speaker::SdlSpeaker::start();
  if (!front_end->start(why)) {
    sound_card.reset();  // standard error is quiet while the sound card opens
    std::fprintf(stderr, "zmyrk: %s\n", why.c_str());
    return 1;
  }
  platform::live::KeySource& keyboard = front_end->keys();
  // Every game played is kept (a demo is no new game); --record writes its own file besides.
  std::optional<platform::live::KeptGame> kept;
  std::string not_kept;  // said after the game
  if (!demo && !options.no_keep) {
    const std::string folder = platform::cli::games_folder(not_kept);
    if (!folder.empty()) kept.emplace(folder, start_seconds, made_by);
  }
  std::optional<platform::live::DemoCheck> demo_check;
  if (demo) demo_check.emplace(std::move(demo->marks));
  platform::live::KeyRecorders recorders;
  recorders.add(recorder.get());
  recorders.add(kept ? kept->recorder() : nullptr);
  recorders.add(demo_check ? &*demo_check : nullptr);

  std::string failure;
  try {
    std::optional<platform::live::ScriptKeys> demo_keys;
    if (demo) demo_keys.emplace(std::move(demo->keys), keyboard);
    platform::live::LiveHost host({
        .display = front_end->display(),
        .keys = demo_keys ? static_cast<platform::live::KeySource&>(*demo_keys) : keyboard,
        .speaker = sound_card.get(),
        .recorder = &recorders,
        .start_seconds = start_seconds,
    });
    platform::Console con(host);
    // Ctrl+C in play, the quit key, a quit at the too-small notice, the end of a demo, the
    // terminal gone: the same way out as the game's own exit. A signal ends the program by
    // that signal once the front end is restored.
    const platform::EndReason end = game::run_to_end(con);
    host.silence();
    // A demo that played to its end, not one stopped from the keyboard: a screen line it never
    // reached went elsewhere too.
    if (demo_check && (end == platform::EndReason::kBlocked || end == platform::EndReason::kBreak ||
                       (end == platform::EndReason::kExit && !demo_keys->stopped())))
      demo_check->check().ended(host.clock_ms());
    if (end == platform::EndReason::kBlocked) front_end->after_demo();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  const int ending_signal = front_end->ending_signal();
  // Why the sound card stayed silent, if it did: said once the front end is restored.
  const std::string no_sound = sound_card ? sound_card->wait_open() : std::string();
  sound_card.reset();
  front_end->restore();
  front_end.reset();

  if (!failure.empty()) {
    std::fprintf(stderr, "zmyrk: %s\n", failure.c_str());
    return 1;
  }
  if (recorder) recorder->finish();
  if (recorder && !recorder->failure().empty())
    std::fprintf(stderr, "zmyrk: %s; nothing was kept in %s\n", recorder->failure().c_str(),
                 options.record->c_str());
  if (kept) not_kept = kept->finish();
  if (!not_kept.empty())
    std::fprintf(stderr, "zmyrk: nothing was kept of this game: %s\n", not_kept.c_str());
  // Said only now: on the game's screen the line would have been lost or garbled.
  if (!no_sound.empty())
    std::fprintf(stderr, "zmyrk: played without sound: %s\n", no_sound.c_str());
  if (ending_signal != 0) {
    // The shell that started us learns how we ended, as with any program a signal ends.
    std::fflush(nullptr);
    std::signal(ending_signal, SIG_DFL);
    std::raise(ending_signal);
  }
  if (demo_check && demo_check->check().divergence()) {
    std::fprintf(
        stderr, "zmyrk: %s\n",
        platform::script::divergence_text(demo->path, *demo_check->check().divergence()).c_str());
    return 3;
  }
  return 0;
}
