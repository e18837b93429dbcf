// What the speaker costs the real zmyrk, and how soon the game shows itself: wake-ups and CPU
// over all threads at a key wait with an audio device open (SDL's dummy driver), the same in
// play at speed 9, and the time from start to the intro screen with and without an audio device.
// Everything runs behind a pty; the figures are printed as a table (medians over the runs).
//
// Usage: speaker_bench [path/to/zmyrk] [runs] [start]
//   runs: of each start-up, 15 unless told; start: the start-up table alone
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/pty_child.h"

#ifndef ZMYRK_PATH
#define ZMYRK_PATH "zmyrk"
#endif

namespace {

using bench::Clock;

const char* const kIntro = "*ЗМЫРК*";
const char* const kPrompt = "(1-9)";

bench::Pty start_zmyrk(const char* zmyrk, const char* driver, bool mute = false) {
  return bench::spawn(
      [&] {
        if (mute)
          execl(zmyrk, zmyrk, "--mute", static_cast<char*>(nullptr));
        else
          execl(zmyrk, zmyrk, static_cast<char*>(nullptr));
        std::perror(zmyrk);
        return 127;
      },
      driver);
}

void end_zmyrk(const bench::Pty& p) {
  kill(p.child, SIGTERM);
  bench::drain(p.master, 200);
  waitpid(p.child, nullptr, 0);
  close(p.master);
}

// ---- Start-up: from the fork to the intro's title on the terminal.

struct StartFigures {
  std::vector<double> ms;
  int failures = 0;
};

StartFigures measure_start(const char* zmyrk, const char* driver, bool mute, int runs) {
  StartFigures f;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    const bench::Pty p = start_zmyrk(zmyrk, driver, mute);
    std::string seen;
    if (bench::await(p.master, seen, kIntro, 5000))
      f.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    else
      ++f.failures;
    end_zmyrk(p);
  }
  return f;
}

// ---- Costs over a window of a running game.

struct Window {
  double seconds = 0;
  double wakeups = 0, main_wakeups = 0;  // per second
  double cpu_ms = 0, main_cpu_ms = 0;    // CPU milliseconds per second
  int threads = 0;
};

// Watches the child for `seconds`, reading its output, sending `at`'s keys at their offsets.
Window watch(const bench::Pty& p, double seconds,
             const std::vector<std::pair<double, const char*>>& at = {}) {
  Window w;
  const bench::ThreadCosts c0 = bench::costs_of(p.child);
  const auto t0 = Clock::now();
  const auto end = t0 + std::chrono::duration<double>(seconds);
  std::size_t next_key = 0;
  while (Clock::now() < end) {
    const double now = std::chrono::duration<double>(Clock::now() - t0).count();
    if (next_key < at.size() && now >= at[next_key].first)
      bench::send(p.master, at[next_key++].second);
    bench::drain(p.master, 10);
  }
  const bench::ThreadCosts c1 = bench::costs_of(p.child);
  w.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  w.wakeups = static_cast<double>(c1.switches - c0.switches) / w.seconds;
  w.main_wakeups = static_cast<double>(c1.main_switches - c0.main_switches) / w.seconds;
  w.cpu_ms = static_cast<double>(c1.cpu_ns - c0.cpu_ns) / 1e6 / w.seconds;
  w.main_cpu_ms = static_cast<double>(c1.main_cpu_ns - c0.main_cpu_ns) / 1e6 / w.seconds;
  w.threads = c1.threads;
  return w;
}

struct GameFigures {
  bool ok = false;
  std::string failure;
  Window intro, prompt, play;
};

// The intro's key wait, the difficulty prompt's key wait after its beep, then play at speed 9.
// A key wait is watched from a second after it began: the speaker may rest once all is quiet.
GameFigures measure_game(const char* zmyrk, bool mute) {
  GameFigures g;
  const bench::Pty p = start_zmyrk(zmyrk, "dummy", mute);
  std::string seen;
  const auto fail = [&](const char* what) {
    g.failure = what;
    end_zmyrk(p);
    return g;
  };
  if (!bench::await(p.master, seen, kIntro)) return fail("no intro screen");
  bench::drain(p.master, 1000);
  g.intro = watch(p, 3.0);
  bench::send(p.master, " ");
  seen.clear();
  if (!bench::await(p.master, seen, kPrompt)) return fail("no difficulty prompt");
  bench::drain(p.master, 1000);
  g.prompt = watch(p, 3.0);
  bench::send(p.master, "1");
  seen.clear();
  if (!bench::await(p.master, seen, kPrompt)) return fail("no speed prompt");
  bench::send(p.master, "9");
  if (!bench::await(p.master, seen, "Уравинь")) return fail("no level screen");
  bench::drain(p.master, 100);
  bench::send(p.master, "\x1b[A");
  // The start jingle, then a move every 34 ms, with a click each. The snake runs a rectangle
  // well inside the frame: right, up, left, down, right...
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  std::vector<std::pair<double, const char*>> turns;
  for (double lap = 0; lap < 3; ++lap) {
    const double t = 0.6 + lap * 2.6;
    turns.push_back({t, "\x1b[A"});
    turns.push_back({t + 0.45, "\x1b[D"});
    turns.push_back({t + 1.35, "\x1b[B"});
    turns.push_back({t + 1.75, "\x1b[C"});
  }
  g.play = watch(p, 7.5, turns);
  // Escape ends play; where the snake hit something after all (a loaded machine), the crash
  // sequence waits for a key instead, and the run does not count.
  bench::send(p.master, "\x1b");
  int status = 0;
  for (int i = 0; i < 300 && waitpid(p.child, &status, WNOHANG) == 0; ++i)
    bench::drain(p.master, 10);
  if (waitpid(p.child, &status, WNOHANG) == 0) return fail("Escape did not end play");
  close(p.master);
  g.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!g.ok) g.failure = "zmyrk did not exit cleanly";
  return g;
}

void window_rows(const char* what, const std::vector<Window>& ws, const char* wake_target,
                 const char* cpu_target) {
  std::vector<double> wake, main_wake, cpu, main_cpu;
  int threads = 0;
  for (const Window& w : ws) {
    wake.push_back(w.wakeups);
    main_wake.push_back(w.main_wakeups);
    cpu.push_back(w.cpu_ms);
    main_cpu.push_back(w.main_cpu_ms);
    threads = w.threads;
  }
  std::printf("%-44s %12.1f %12.1f %12s\n", (std::string(what) + ": wake-ups per second").c_str(),
              bench::median(wake), bench::median(main_wake), wake_target);
  std::printf("%-44s %12.2f %12.2f %12s\n", (std::string(what) + ": CPU ms per second").c_str(),
              bench::median(cpu), bench::median(main_cpu), cpu_target);
  std::printf("%-44s %12d\n", (std::string(what) + ": threads").c_str(), threads);
}

}  // namespace

int main(int argc, char** argv) {
  const char* zmyrk = argc > 1 ? argv[1] : ZMYRK_PATH;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  const bool start_only = argc > 3 && std::string(argv[3]) == "start";
  signal(SIGPIPE, SIG_IGN);

  std::printf("%-44s %12s %12s %12s\n", "start to the intro drawn", "median ms", "max ms",
              "failed");
  struct Case {
    const char* what;
    const char* driver;
    bool mute;
  };
  const Case cases[] = {
      {"SDL's dummy driver (a device)", "dummy", false},
      {"a driver that does not exist (no device)", "nonexistent", false},
      {"SDL's own choice on this machine", nullptr, false},
      {"--mute (no audio at all)", "dummy", true},
  };
  for (const Case& c : cases) {
    const StartFigures f = measure_start(zmyrk, c.driver, c.mute, runs);
    double most = 0;
    for (double ms : f.ms) most = std::max(most, ms);
    std::printf("%-44s %12.1f %12.1f %12d\n", c.what, bench::median(f.ms), most, f.failures);
  }

  if (start_only) return 0;

  // Three games with the dummy device, then three with --mute: what the game costs without
  // any speaker, the floor for the figures above it.
  constexpr int kGames = 3;
  for (const bool mute : {false, true}) {
    std::vector<Window> intro, prompt, play;
    for (int i = 0, tries = 0; i < kGames; ++i) {
      const GameFigures g = measure_game(zmyrk, mute);
      if (!g.ok) {
        std::printf("zmyrk (%s): %s\n", zmyrk, g.failure.c_str());
        if (++tries == 2 * kGames) return 1;
        --i;
        continue;
      }
      intro.push_back(g.intro);
      prompt.push_back(g.prompt);
      play.push_back(g.play);
    }
    std::printf("\n%-44s %12s %12s %12s\n",
                mute ? "--mute, median of 3 games" : "SDL's dummy driver, median of 3 games",
                "all threads", "game thread", mute ? "" : "target");
    window_rows("key wait, intro", intro, mute ? "" : "<= 2", "");
    window_rows("key wait after a beep", prompt, mute ? "" : "<= 2", "");
    window_rows("play at speed 9", play, "", mute ? "" : "half of before");
  }
  return 0;
}
