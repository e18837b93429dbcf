// How a run ended, told one way by every program that plays a whole game: the word zmyrk-replay
// and the page print, the code the page's script is handed, zmyrk's exit status, and whether a
// demo that ended so played to its end. One row for each EndReason, in its order.
#pragma once

#include <cstddef>
#include <iterator>

#include "platform/host.h"

namespace platform::live {

struct EndRow {
  EndReason reason;
  // "exit" (the game's own exit, or a way out that means the same), "break" (the break check),
  // "blocked" (anything else: a key that never comes, a script played out, a run cut short).
  const char* word;
  // zmyrk_web_ended's reason, one of platform/web/page_protocol.h's kEnd codes (which the page's
  // script reads from there, and which that header holds to this table).
  int page_code;
  int exit_status;  // zmyrk's, when nothing else went wrong (a signal ends it by that signal)
  // The game or its script ended the run, not the player, the page or the system: a demo that
  // ends so has played out.
  bool played_out;
};

inline constexpr EndRow kEndRows[] = {
    {EndReason::kExit, "exit", 0, 0, true},        // the game's own exit, a demo stopped
    {EndReason::kBreak, "break", 1, 0, true},      // the break check (Ctrl+C in play)
    {EndReason::kBlocked, "blocked", 2, 0, true},  // a key that never comes: a script played out
    {EndReason::kSignal, "blocked", 2, 0, false},  // an ending signal
    {EndReason::kHangup, "blocked", 3, 0, false},  // the terminal or window gone, the page's stop
    {EndReason::kQuit, "blocked", 2, 0, false},    // the front end's quit key
};

constexpr const EndRow& end_row(EndReason reason) {
  return kEndRows[static_cast<std::size_t>(reason)];
}

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < std::size(kEndRows); ++i)
    if (static_cast<std::size_t>(kEndRows[i].reason) != i) return false;
  return static_cast<std::size_t>(EndReason::kQuit) + 1 == std::size(kEndRows);
}
static_assert(rows_in_order(), "one row for each EndReason, in its order, the last kQuit");

constexpr const char* end_word(EndReason reason) {
  return end_row(reason).word;
}

// A live run's end: its reason, and for a demo whether the keyboard stopped it (Escape or Ctrl+C
// while it played: ScriptKeys::stopped).
struct RunOutcome {
  EndReason reason;
  bool stopped = false;

  const EndRow& row() const { return end_row(reason); }
  // A demo that played to its end: a screen line it never reached went elsewhere too.
  bool played_out() const { return row().played_out && !stopped; }
};

}  // namespace platform::live
