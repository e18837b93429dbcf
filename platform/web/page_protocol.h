// What the page's C++ side (web_parts.cpp, apps/web/zmyrk_web.cpp) and its script agree on:
// the frame's size, why a sleep may end early, how a live run ended, the player's keys, the
// longest script. apps/web/assemble.js reads every `inline constexpr int kName = N;` line here
// into constants of the page's script, so the two sides cannot drift apart; keep each on one
// line of that form.
#pragma once

#include "platform/live/run_outcome.h"
#include "platform/own_keys.h"

namespace platform::web {

// The RGBA frame the display hands the canvas (screen::vga's picture, checked in web_parts.cpp).
inline constexpr int kScreenWidth = 720;
inline constexpr int kScreenHeight = 400;

// A screen's cells as the board's module hands them over (screen::Buffer's bytes: character,
// attribute), for a row's picture.
inline constexpr int kScreenBytes = 4000;

// What may end a sleep early, besides its deadline (zmyrk_web_sleep's flags).
inline constexpr int kWakeOnKey = 1;         // a key came
inline constexpr int kWakeOnVisibility = 2;  // the tab was shown or hidden
inline constexpr int kWakeOnPace = 4;        // paused, played, a new speed, the run ended

// How a live run ended (zmyrk_web_ended's reason).
inline constexpr int kEndExit = 0;     // the game's own exit
inline constexpr int kEndBreak = 1;    // the break check (Ctrl+C)
inline constexpr int kEndBlocked = 2;  // a key that never comes (a demo played out)
inline constexpr int kEndStopped = 3;  // ended by the page (a seek starts the demo again)

// The player's own keys the page acts on while a demo plays (platform/own_keys.h's OwnKey, as
// zmyrk_web_player_key gives them): pause and play, 5 s back and on.
inline constexpr int kOwnPause = 3;
inline constexpr int kOwnBackSeconds = 4;
inline constexpr int kOwnOnSeconds = 5;
static_assert(kOwnPause == static_cast<int>(OwnKey::kPause) &&
              kOwnBackSeconds == static_cast<int>(OwnKey::kBackSeconds) &&
              kOwnOnSeconds == static_cast<int>(OwnKey::kOnSeconds));

// The longest key script the page plays, as the native tools read one (key_script.h's
// kMaxScriptBytes, held to it in zmyrk_web.cpp): a file dropped on the page that is longer is
// refused before it is read.
inline constexpr int kMaxScriptBytes = 67108864;

// The codes the table of how a run ended gives each reason.
static_assert(live::end_row(EndReason::kExit).page_code == kEndExit &&
              live::end_row(EndReason::kBreak).page_code == kEndBreak &&
              live::end_row(EndReason::kBlocked).page_code == kEndBlocked &&
              live::end_row(EndReason::kHangup).page_code == kEndStopped);

}  // namespace platform::web
