// zmyrk: the game in this terminal or in a window of its own, with sound where there is a sound
// card; a recording of the keys as it is played, or a recorded game played back.
#include <algorithm>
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
#include "platform/live/calm.h"
#include "platform/live/demo_player.h"
#include "platform/live/front_end.h"
#include "platform/live/kept_games.h"
#include "platform/live/live_host.h"
#include "platform/live/recording.h"
#include "platform/live/run_outcome.h"
#include "platform/script/key_script.h"
#include "platform/script/recording_text.h"
#include "platform/speaker/sdl_speaker.h"
#include "platform/terminal/front_end.h"
#include "platform/window/front_end.h"
#include "replay/gloss.h"
#include "replay/replay.h"

#ifndef ZMYRK_VERSION
#define ZMYRK_VERSION "unknown"
#endif

namespace {

namespace cli = platform::cli;
namespace live = platform::live;

// The front ends the game is played in, each chosen by its option; the first is the default.
struct FrontEndRow {
  const char* option;  // its long option's name ("window" for --window); null for the default
  live::OpenFrontEnd open;
  bool draws_picture;     // the VGA picture: --aspect applies
  const char* played_in;  // what a recording says the game was played in
  const char* help;       // what --help says of its option, wrapped there
};
constexpr FrontEndRow kFrontEnds[] = {
    {nullptr, platform::terminal::open_front_end, false, "the terminal", nullptr},
    {"window", platform::window::open_front_end, true, "a window",
     "play in a window of its own, the text screen drawn as the VGA card drew it (without it: "
     "in this terminal)"},
};

// The usage, wrapped as a manual page's synopsis: each front end's option (with --aspect and
// --pad inside one that draws the picture), then the rest.
std::string usage() {
  std::vector<std::string> groups;
  for (const FrontEndRow& row : kFrontEnds)
    if (row.option != nullptr)
      groups.push_back(std::string("[--") + row.option +
                       (row.draws_picture ? " [--aspect] [--pad]]" : "]"));
  groups.insert(groups.end(), {"[--gloss]", "[--calm]", "[--mute]", "[--no-keep]",
                               "[--record FILE]", "[--demo FILE|last [--at M:SS] [--speed S]]"});
  return cli::synopsis("zmyrk", groups);
}

std::string help() {
  std::string text = usage() + "\nOptions:\n";
  for (const FrontEndRow& row : kFrontEnds)
    if (row.option != nullptr) text += cli::help_option(std::string("--") + row.option, row.help);
  return text +
         cli::help_option("--aspect",
                          "in the window, the old monitor's 4:3 (dots taller than wide)") +
         cli::help_option("--pad",
                          "in the window, gamepads as keyboards: d-pad or stick the arrows, A "
                          "Enter (at a question the digit LB and RB pick), B held 1 s Esc, Start "
                          "Space") +
         cli::help_option("--gloss",
                          "an English gloss of the texts on the screen, in a line under it (in "
                          "the terminal when it has a 26th row)") +
         cli::help_option("--calm",
                          "no part of the screen changes colour more than three times a second "
                          "(the victory's flashing box), the game going on underneath as ever") +
         cli::help_option("--mute", "play without sound (no audio device is opened)") +
         cli::help_option("--record FILE",
                          "write every key as it is taken to FILE, a new file, as a key script "
                          "that zmyrk-replay (or zmyrk --demo) plays back to the same end") +
         cli::help_option("--no-keep",
                          "keep no copy of this game (every game is kept otherwise, the newest "
                          "50, in $XDG_STATE_HOME/zmyrk/games or ~/.local/state/zmyrk/games)") +
         cli::help_option("--demo FILE",
                          "play the key script FILE live; Esc or Ctrl+C ends it, and in the "
                          "terminal Ctrl+\\ too; \"last\": the newest game kept") +
         cli::help_option("--at M:SS.mmm", "open the demo paused at that moment of its clock") +
         cli::help_option("--speed S",
                          "play the demo S times as fast as it was played (0.25 to 16)") +
         cli::help_option("--help", "this text") + cli::help_option("--version", "the version") +
         "Keys: arrows (or H K M P) steer, Esc or Ctrl+C ends the game in play; Ctrl+Z\n"
         "suspends it and Ctrl+\\ quits at any moment in the terminal; in the window F11 or\n"
         "Alt+Enter toggles full screen.\n"
         "In a demo: Space pauses and plays, Left and Right seek 5 s, PgUp and PgDn 1 min,\n"
         "Home and End to the start and the end, + and - the speed, Enter plays on from\n"
         "there as your own game.\n";
}

int usage_error(const std::string& why) {
  std::fprintf(stderr, "zmyrk: %s\n%s\n", why.c_str(), usage().c_str());
  return 2;
}

// A line on standard error, and the status to end with.
int fail(const std::string& why, int status) {
  std::fprintf(stderr, "zmyrk: %s\n", why.c_str());
  return status;
}

struct Options {
  const FrontEndRow* front_end = &kFrontEnds[0];
  bool aspect = false;
  bool gloss = false;
  bool calm = false;
  bool pad = false;
  bool mute = false;
  bool no_keep = false;
  std::optional<std::string> record;
  std::optional<std::string> demo;
  std::optional<std::uint64_t> at_ms;  // a demo opens paused there
  double speed = 1;                    // a demo's
};

// Reads the command line into options; the status to end with now when it asks for no game
// (--help, --version) or cannot be played (it has said why).
cli::Step read_options(int argc, char** argv, Options& options) {
  const auto file = [](std::optional<std::string>& path, const char* why) {
    return [&path, why](std::string_view v) -> cli::Step {
      if (v.empty()) return usage_error(why);
      path = std::string(v);
      return {};
    };
  };
  std::vector<cli::Option> read = {
      {"help", 'h', false,
       [](std::string_view) -> cli::Step {
         std::printf("%s", help().c_str());
         return cli::finish_standard_output("zmyrk", 1);
       }},
      {"version", 0, false,
       [](std::string_view) -> cli::Step {
         std::printf("zmyrk %s\n", ZMYRK_VERSION);
         return cli::finish_standard_output("zmyrk", 1);
       }},
      {"aspect", 0, false, cli::turn_on(options.aspect)},
      {"gloss", 0, false, cli::turn_on(options.gloss)},
      {"calm", 0, false, cli::turn_on(options.calm)},
      {"pad", 0, false, cli::turn_on(options.pad)},
      {"mute", 0, false, cli::turn_on(options.mute)},
      {"no-keep", 0, false, cli::turn_on(options.no_keep)},
      {"record", 0, true, file(options.record, "--record wants a file name")},
      {"demo", 0, true, file(options.demo, "--demo wants a file name")},
      {"at", 0, true,
       [&options](std::string_view v) -> cli::Step {
         options.at_ms = live::parse_moment(v);
         if (!options.at_ms) return usage_error("--at wants a moment as M:SS.mmm");
         return {};
       }},
      {"speed", 0, true,
       [&options](std::string_view v) -> cli::Step {
         const auto speed = live::parse_speed(v);
         if (!speed) return usage_error("--speed wants a number from 0.25 to 16");
         options.speed = *speed;
         return {};
       }},
  };
  for (const FrontEndRow& row : kFrontEnds)
    if (row.option != nullptr)
      read.push_back({row.option, 0, false, [&options, &row](std::string_view) {
                        options.front_end = &row;
                        return cli::Step{};
                      }});
  const auto unknown = [&read](std::string_view arg) -> cli::Step {
    return usage_error(cli::refusal(arg, read));
  };
  if (const cli::Step step = cli::read_arguments(
          argc, argv, {.options = read, .operand = unknown, .unknown = unknown}))
    return step;
  if (options.aspect && !options.front_end->draws_picture)
    return usage_error("--aspect is for --window");
  if (options.pad && !options.front_end->draws_picture) return usage_error("--pad is for --window");
  if ((options.at_ms || options.speed != 1) && !options.demo)
    return usage_error("--at and --speed are for --demo");
  return {};
}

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
  if (path == cli::kLastGame) {
    const auto last = cli::last_kept_game(why);
    if (!last) return std::nullopt;
    path = *last;
  }
  platform::script::Recording recording;
  if (!platform::script::read_recording(path, recording, why)) return std::nullopt;
  // Said before the terminal is taken, and so above the game once it is given back. A demo is
  // never told its start second: it plays at the one it was recorded at.
  for (const std::string& said : platform::script::said_warnings(recording, path, false))
    std::fprintf(stderr, "zmyrk: %s\n", said.c_str());
  return Demo{path, std::move(recording.keys), recording.start_seconds.value_or(0),
              std::move(recording.marks)};
}

// What a game is played with: the demo it plays, the front end, the speaker and every recorder
// of its keys (--record, the kept game; a demo's once it is played on).
struct Session {
  std::optional<Demo> demo;
  // The lines under the game's screen: a line's owner reserves it before the front end opens.
  live::Strip strip;
  std::unique_ptr<live::FrontEnd> front_end;
  // The game's time() is the calendar second it started at plus its own clock: a recording
  // keeps that second, a demo plays at the one it was recorded at. Either is recorded as played
  // now (started_at).
  std::uint32_t start_seconds = 0;
  std::int64_t started_at = 0;
  std::unique_ptr<live::FileRecorder> recorder;
  std::unique_ptr<platform::speaker::SdlSpeaker> sound_card;
  std::optional<live::KeptGame> kept;
  std::string not_kept;  // why no game is kept, said after the game
  live::KeyRecorders recorders;
  std::string made_by;                                   // what a recording says made it
  bool gloss = false;                                    // the strip's gloss line was asked for
  std::optional<platform::script::Divergence> diverged;  // where a demo went elsewhere
};

// Opens all a game needs, everything that cannot work said before anything is drawn; the status
// to end with when something cannot (it has said why).
cli::Step open_session(const Options& options, Session& session) {
  std::string why;
  if (options.demo) {
    session.demo = read_demo(*options.demo, why);
    // The script's fault, not the command line's: no usage line.
    if (!session.demo) return fail(why, 2);
    session.strip.reserve(live::StripLine::kPlayer);  // the player's bar
  }
  session.gloss = options.gloss;
  if (options.gloss) session.strip.reserve(live::StripLine::kGloss);
  if (options.pad) session.strip.reserve(live::StripLine::kPicker);
  session.front_end = options.front_end->open({.four_by_three = options.aspect,
                                               .strip = &session.strip,
                                               .pads = options.pad,
                                               .asks_digit = replay::asks_for_digit},
                                              why);
  if (!session.front_end) return fail(why, 1);
  session.started_at = std::time(nullptr);
  session.start_seconds =
      session.demo ? session.demo->start_seconds : static_cast<std::uint32_t>(session.started_at);
  session.made_by = std::string("zmyrk ") + ZMYRK_VERSION + " in " + options.front_end->played_in;
  const std::string& made_by = session.made_by;
  if (options.record) {
    session.recorder = live::FileRecorder::create(*options.record, session.start_seconds,
                                                  session.started_at, made_by, why);
    if (!session.recorder) return fail(why, 1);
  }

  // The sound card opens while the game starts: the intro does not wait for SDL's probing.
  if (!options.mute) session.sound_card = platform::speaker::SdlSpeaker::start();
  if (!session.front_end->start(why)) {
    session.sound_card.reset();  // standard error is quiet while the sound card opens
    return fail(why, 1);
  }
  // Every game played is kept (a demo is no new game until it is played on); --record writes its
  // own file besides.
  if (!session.demo && !options.no_keep) {
    const std::string folder = cli::games_folder(session.not_kept);
    if (!folder.empty())
      session.kept.emplace(folder, session.start_seconds, session.started_at, made_by);
    if (!session.not_kept.empty())
      session.not_kept = "nothing was kept of this game: " + session.not_kept;
  }
  // A demo's keys are its player's until the viewer plays on (play_demo).
  if (session.demo) return {};
  session.recorders.add(session.recorder.get());
  session.recorders.add(session.kept ? session.kept->recorder() : nullptr);
  return {};
}

// Plays the game to its end on the session: how it ended, or why it failed.
struct Played {
  std::optional<live::RunOutcome> outcome;
  std::string failure;
};

// A demo on its player (platform/live/demo_player.h), shown on `display` and read from
// `keyboard`. Played on from a moment, it is the viewer's game from there, kept and recorded as
// any game, the demo's keys up to there first.
Played play_demo(const Options& options, Session& session, live::Display& display,
                 live::KeySource& keyboard) {
  Played played;
  Demo& demo = *session.demo;
  const std::uint64_t length =
      replay::run(demo.keys, static_cast<std::int32_t>(session.start_seconds)).host->clock_ms();
  live::DemoPlayer player(
      {.keys = std::move(demo.keys),
       .marks = std::move(demo.marks),
       .start_seconds = session.start_seconds,
       .length_ms = length,
       .rate = options.speed,
       .paused_at_ms = options.at_ms},
      {.display = display,
       .keyboard = keyboard,
       .speaker = session.sound_card.get(),
       .strip = &session.strip,
       .play_on = [&options, &session]() -> live::KeyRecorder* {
         if (!options.no_keep) {
           const std::string folder = cli::games_folder(session.not_kept);
           if (!folder.empty())
             session.kept.emplace(folder, session.start_seconds, session.started_at,
                                  session.made_by);
         }
         session.recorders.add(session.recorder.get());
         session.recorders.add(session.kept ? session.kept->recorder() : nullptr);
         return &session.recorders;
       }});
  // The end of a demo, Esc or Ctrl+C, and after a take-over the ways out of any game.
  played.outcome = live::RunOutcome{
      player.play([](platform::Console& con) { return game::run_to_end(con); }), player.stopped()};
  if (player.check() != nullptr) {
    if (played.outcome->played_out()) player.check()->ended(player.clock_ms());
    session.diverged = player.check()->divergence();
  }
  // --record of a demo never taken over holds its keys as its last run took them.
  if (!player.played_on() && session.recorder) player.tell(*session.recorder);
  return played;
}

Played play(const Options& options, Session& session) {
  Played played;
  try {
    // What the game is shown on and typed on, each help in front of what it helps.
    live::Display* display = &session.front_end->display();
    live::KeySource* keys = &session.front_end->keys();
    std::optional<live::StripFollowsScreen> glossed;
    if (options.gloss) {
      glossed.emplace(*display, session.strip, live::StripLine::kGloss, replay::gloss);
      display = &*glossed;
    }
    std::optional<live::CalmFront> calm;
    if (options.calm) {
      calm.emplace(*display, *keys, live::monotonic_clock());
      display = &*calm;
      keys = &*calm;
    }
    if (session.demo) {
      played = play_demo(options, session, *display, *keys);
    } else {
      live::LiveHost host({
          .display = *display,
          .keys = *keys,
          .speaker = session.sound_card.get(),
          .recorder = &session.recorders,
          .start_seconds = session.start_seconds,
      });
      platform::Console con(host);
      // Ctrl+C in play, the quit key, a quit at the too-small notice, the terminal gone: the
      // same way out as the game's own exit. A signal ends the program by that signal once the
      // front end is restored.
      played.outcome = live::RunOutcome{game::run_to_end(con)};
      host.silence();
    }
    // Played out: its last screen stays on show, calm to the end.
    if (played.outcome && played.outcome->reason == platform::EndReason::kBlocked) {
      if (calm) calm->settle();
      session.front_end->after_demo();
    }
  } catch (const std::exception& e) {
    played.failure = e.what();
  }
  return played;
}

// Gives the front end back and says what is left to say: a failure, a recording or a kept game
// that could not be written, a silent sound card, a demo gone elsewhere. Returns the status the
// program ends with (or ends it by its ending signal).
int report(Session& session, const Played& played) {
  const int ending_signal = session.front_end->ending_signal();
  const live::FrontEnd::StripNotShown strip_not_shown = session.front_end->strip_not_shown();
  // Why the sound card stayed silent, if it did: said once the front end is restored.
  const std::string no_sound = session.sound_card ? session.sound_card->wait_open() : "";
  session.sound_card.reset();
  session.front_end->restore();
  session.front_end.reset();

  if (!played.failure.empty()) return fail(played.failure, 1);
  if (session.recorder) session.recorder->finish();
  if (session.recorder && !session.recorder->failure().empty())
    std::fprintf(stderr, "zmyrk: %s\n", session.recorder->failure().c_str());
  if (session.kept) session.not_kept = session.kept->finish();
  if (!session.not_kept.empty()) std::fprintf(stderr, "zmyrk: %s\n", session.not_kept.c_str());
  // The player's bar goes without saying where there is no row for it.
  if (!strip_not_shown.why.empty() && session.gloss)
    std::fprintf(stderr, "zmyrk: the gloss was not shown%s: %s\n",
                 strip_not_shown.in_part ? " for part of the game" : "",
                 strip_not_shown.why.c_str());
  // Said only now: on the game's screen the line would have been lost or garbled.
  if (!no_sound.empty())
    std::fprintf(stderr, "zmyrk: played without sound: %s\n", no_sound.c_str());
  if (ending_signal != 0) {
    // The shell that started us learns how we ended, as with any program a signal ends.
    std::fflush(nullptr);
    std::signal(ending_signal, SIG_DFL);
    std::raise(ending_signal);
  }
  if (session.diverged)
    return fail(platform::script::divergence_text(session.demo->path, *session.diverged), 3);
  return played.outcome->row().exit_status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const cli::Step step = read_options(argc, argv, options)) return *step;
  Session session;
  if (const cli::Step step = open_session(options, session)) return *step;
  const Played played = play(options, session);
  return report(session, played);
}
