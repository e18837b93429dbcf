#include "game/game.h"

#include "game/cues.h"
#include "game/stages.h"
#include "game/texts.h"

namespace game {
namespace {

// The four lines of an end box, at column 29 of rows 10 to 13, in the current colours.
void draw_box(platform::Console& con, const char* title, std::int16_t score) {
  con.gotoxy(29, 10);
  con.cprintf(text::kBoxEdge.c_str());
  con.gotoxy(29, 11);
  con.cprintf(title);
  con.gotoxy(29, 12);
  con.cprintf(text::kScoreLine.c_str(), score);
  con.gotoxy(29, 13);
  con.cprintf(text::kBoxEdge.c_str());
}

// Reads one code per menu beep until it is a digit 1..9; the answer is not echoed.
int ask_digit(platform::Console& con) {
  for (;;) {
    cue::menu_beep(con);
    // Computed in 8 bits: only the codes 49..57 give 1..9.
    const std::int8_t answer = wrap_s8(con.getch() - 48);
    if (answer >= 1 && answer <= 9) return answer;
  }
}

void settings_prompts(platform::Console& con, State& s) {
  con.textbackground(0);
  con.textcolor(11);
  con.clrscr();
  con.gotoxy(30, 10);
  con.cprintf(text::kDifficultyPrompt.c_str());
  s.koeff = wrap_s8(ask_digit(con));
  con.gotoxy(30, 12);
  con.cprintf(text::kSpeedPrompt.c_str());
  s.speed = static_cast<std::int16_t>(ask_digit(con));
}

// Two games begun within the same second draw the same crabs: the seed is the clock's seconds.
void new_game(platform::Console& con, State& s) {
  con.srand(static_cast<std::uint16_t>(con.time()));
  s.score = 0;
  s.life = 3;
  s.lev = 1;
}

// Tells the watch each game's beginning and its end, once.
class Teller {
 public:
  explicit Teller(GameWatch* watch) : watch_(watch) {}
  void begun(const State& s) {
    playing_ = true;
    if (watch_) watch_->begun(s);
  }
  void ended(const State& s, GameEnd end) {
    if (!playing_) return;
    playing_ = false;
    if (watch_) watch_->ended(s, end);
  }

 private:
  GameWatch* watch_;
  bool playing_ = false;
};

void game_over(platform::Console& con, const State& s, Teller& told) {
  con.textbackground(12);  // red: only the low three bits of a background count
  con.textcolor(14);
  draw_box(con, text::kGameOverLine.c_str(), s.score);
  told.ended(s, GameEnd::kGameOver);
  con.getch();
}

void victory(platform::Console& con, State& s, Teller& told) {
  for (s.i = 50; s.i < 800; ++s.i) {
    con.textbackground(con.rand() * 16 / 32768);
    con.textcolor(con.rand() * 16 / 32768);
    draw_box(con, text::kVictoryLine.c_str(), s.score);
    cue::victory_note(con, s.i);
  }
  con.nosound();
  con.textbackground(11);  // cyan
  con.textcolor(14);
  draw_box(con, text::kVictoryLine.c_str(), s.score);
  told.ended(s, GameEnd::kVictory);
  con.getch();
  con.getch();
}

enum class PlayedTo { kGameOver, kLeave };

// One game, from the first level start to the game over, the victory or Escape.
PlayedTo play_game(platform::Console& con, State& s, const TickHook& hook, Teller& told) {
  for (;;) {
    if (level_start(con, s) == LevelStartEnd::kVictory) {
      victory(con, s, told);
      return PlayedTo::kLeave;
    }
    switch (play_loop(con, s, hook)) {
      case PlayEnd::kNextLevel:
        continue;
      case PlayEnd::kEscape:
        return PlayedTo::kLeave;
      case PlayEnd::kCrash:
        crash_sequence(con, s);
        --s.life;
        if (s.life == -1) {
          game_over(con, s, told);
          return PlayedTo::kGameOver;
        }
        continue;  // the same level again, full quota, score kept
    }
  }
}

void play_run(platform::Console& con, State& s, const TickHook& hook, Teller& told) {
  con.textbackground(0);
  con.textcolor(10);
  con.clrscr();
  con._setcursortype(0);  // hidden for good: nothing shows it again
  con.cprintf(text::kIntro.c_str());
  for (;;) {
    // The intro key wait; after a game over it is the box's second key wait, and the intro
    // text is not written again.
    con.getch();
    settings_prompts(con, s);
    new_game(con, s);
    told.begun(s);
    if (play_game(con, s, hook, told) == PlayedTo::kLeave) break;
  }
  con.delay(1);
  told.ended(s, GameEnd::kQuit);  // Escape in play; a victory has been told already
}

void run(platform::Console& con, const TickHook& hook, GameWatch* watch) {
  State s;  // koeff 3, lev 1, timeout 254, udli 0 until the prompts and the level start set them
  Teller told(watch);
  try {
    play_run(con, s, hook, told);
  } catch (const platform::RunEnded& ended) {
    const bool quit =
        ended.reason == platform::EndReason::kBreak || ended.reason == platform::EndReason::kQuit;
    told.ended(s, quit ? GameEnd::kQuit : GameEnd::kUnfinished);
    throw;
  }
}

}  // namespace

void run(platform::Console& con, const TickHook& hook) {
  run(con, hook, nullptr);
}

platform::EndReason run_to_end(platform::Console& con, const TickHook& hook, GameWatch* watch) {
  try {
    run(con, hook, watch);
  } catch (const platform::RunEnded& ended) {
    return ended.reason;
  }
  return platform::EndReason::kExit;
}

void run(platform::Console& con) {
  run(con, TickHook{});
}

}  // namespace game
