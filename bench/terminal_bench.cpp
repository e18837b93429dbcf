// What the terminal front end costs: bytes sent to a 256-colour terminal for a play tick and
// for one redraw of the victory box; the bytes of every tick of whole recorded games that turn
// often (mean, 99th percentile, most), drawn by the game's own code on a scripted clock; and the
// CPU the real zmyrk uses per second of play at speed 9 and per second of a key wait. Everything
// runs behind a pty; the figures are printed as a table.
//
// Usage: terminal_bench [path/to/zmyrk [key scripts...]]
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/pty_child.h"
#include "bench/screens.h"
#include "game/game.h"
#include "game/state.h"
#include "game/texts.h"
#include "platform/console.h"
#include "platform/script/key_script.h"
#include "platform/script/script_host.h"
#include "platform/terminal/terminal.h"

#ifndef ZMYRK_PATH
#define ZMYRK_PATH "zmyrk"
#endif
#ifndef ZMYRK_PICTURES
#define ZMYRK_PICTURES "docs/pictures"
#endif

namespace {

using bench::Clock;
using bench::drain;
using bench::median;
using bench::Pty;
using bench::spawn;

double mean(const std::vector<std::size_t>& v) {
  if (v.empty()) return 0;
  double sum = 0;
  for (const std::size_t x : v) sum += static_cast<double>(x);
  return sum / static_cast<double>(v.size());
}

std::size_t most(const std::vector<std::size_t>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// ---- The presentation alone, in lockstep with a child that presents screens.

// The child presents a frame, tells the parent (with a tag of its choosing), waits for its go; the
// parent counts the bytes.
class Lockstep {
 public:
  Lockstep() {
    if (pipe(done_) != 0 || pipe(go_) != 0) std::exit(1);
  }
  void child_step(char tag = 1) {
    char b = tag;
    if (write(done_[1], &b, 1) != 1 || read(go_[0], &b, 1) != 1) _exit(3);
  }
  // Parent: bytes of the next step, or -1 when the child is done; the child's tag in *tag.
  long parent_step(int master, char* tag = nullptr) {
    std::string bytes;
    char b = 0;
    for (;;) {
      pollfd fds[2] = {{done_[0], POLLIN, 0}, {master, POLLIN, 0}};
      poll(fds, 2, 5000);
      if ((fds[1].revents & POLLIN) != 0) bytes += drain(master, 0);
      if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) break;
      if (fds[0].revents == 0 && fds[1].revents == 0) return -1;
      // The child has gone and the pty with it.
      if ((fds[1].revents & POLLIN) == 0 && (fds[1].revents & (POLLHUP | POLLERR)) != 0) return -1;
    }
    if (read(done_[0], &b, 1) != 1) return -1;
    if (tag != nullptr) *tag = b;
    bytes += drain(master, 30);  // the pty hands written bytes on asynchronously
    const char g = 1;
    if (write(go_[1], &g, 1) != 1) return -1;
    return static_cast<long>(bytes.size());
  }

 private:
  int done_[2];
  int go_[2];
};

constexpr int kTicks = 40;
constexpr int kBoxRedraws = 60;

int present_child(Lockstep& step) {
  std::string why = platform::terminal::terminal_unusable();
  auto term = why.empty() ? platform::terminal::Terminal::start(why) : nullptr;
  if (!term) {
    std::fprintf(stderr, "terminal_bench: %s\n", why.c_str());
    return 2;
  }
  step.child_step();  // curses started: its set-up bytes
  bench::PresentOnly host(*term);
  platform::Console con(host);
  con._setcursortype(0);
  bench::level_screen(con);
  con.delay(1);  // the whole level screen
  step.child_step();
  // Play ticks as the game makes them: the new head, the old head turned body, the tail erased,
  // then a present at the click's delay and one at kbhit, with nothing new on the screen.
  for (int t = 0; t < kTicks; ++t) {
    const int head = 21 + t;
    con.printchar(0x3A, static_cast<std::int8_t>(head), 21, 15, 1);
    con.printchar(static_cast<std::int8_t>(0xDB), static_cast<std::int8_t>(head - 1), 21, 15, 1);
    if (t >= 5) con.printchar(0x20, static_cast<std::int8_t>(head - 6), 21, 15, 1);
    con.delay(5);
    con.kbhit();
    step.child_step();
  }
  // The victory box as the game redraws it every 5 ms: new random colours, the four lines again.
  for (int i = 0; i < kBoxRedraws; ++i) {
    con.textbackground(con.rand() * 16 / 32768);
    con.textcolor(con.rand() * 16 / 32768);
    const char* lines[] = {game::text::kBoxEdge.c_str(), game::text::kVictoryLine.c_str(),
                           game::text::kScoreLine.c_str(), game::text::kBoxEdge.c_str()};
    for (int l = 0; l < 4; ++l) {
      con.gotoxy(29, 10 + l);
      con.cprintf(lines[l], 1234);
    }
    con.delay(5);
    step.child_step();
  }
  term->restore();
  return 0;
}

struct PresentFigures {
  long start = -1;  // curses' start: the alternate screen, the modes, the clear
  long full_screen = -1;
  std::vector<std::size_t> ticks, boxes;
};

PresentFigures measure_presents() {
  Lockstep step;
  const Pty p = spawn([&] { return present_child(step); });
  PresentFigures f;
  f.start = step.parent_step(p.master);
  f.full_screen = step.parent_step(p.master);
  for (int t = 0; t < kTicks; ++t)
    f.ticks.push_back(static_cast<std::size_t>(step.parent_step(p.master)));
  for (int i = 0; i < kBoxRedraws; ++i)
    f.boxes.push_back(static_cast<std::size_t>(step.parent_step(p.master)));
  drain(p.master, 200);
  int status = 0;
  waitpid(p.child, &status, 0);
  close(p.master);
  return f;
}

// ---- Whole games: the game's own code on the scripted clock, the terminal drawing.

// A key script and the clock second it was made at ("# replay-time: N", 0 without one).
struct Script {
  std::vector<platform::script::ScriptedKey> keys;
  std::int32_t start_seconds = 0;
};

bool read_script(const std::string& path, Script& script, std::string& why) {
  std::ifstream file(path);
  if (!file) {
    why = "cannot open " + path;
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  constexpr std::string_view kTime = "# replay-time:";
  if (const auto at = all.find(kTime); at != std::string::npos)
    script.start_seconds = std::atoi(all.c_str() + at + kTime.size());
  if (!platform::script::parse_key_script(text, script.keys, why)) {
    why = path + ": " + why;
    return false;
  }
  return true;
}

// The scripted host, with every present also on the terminal.
class ScriptOnTerminal : public platform::script::ScriptHost {
 public:
  ScriptOnTerminal(platform::terminal::Terminal& t, const Script& s)
      : ScriptHost(s.keys, s.start_seconds), t_(t) {}
  void present(const platform::ScreenView& v) override {
    ScriptHost::present(v);
    t_.present(v);
  }

 private:
  platform::terminal::Terminal& t_;
};

constexpr char kStepOther = 1;  // the bytes since the last step are not (only) one play tick
constexpr char kStepTick = 2;   // they are exactly one tick of play

// Plays the script; a step after every tick of play. A tick whose level or lives differ from the
// one before is the first after a level start or a crash: its bytes hold those screens too.
int game_child(Lockstep& step, const Script& script) {
  std::string why = platform::terminal::terminal_unusable();
  auto term = why.empty() ? platform::terminal::Terminal::start(why) : nullptr;
  if (!term) {
    std::fprintf(stderr, "terminal_bench: %s\n", why.c_str());
    return 2;
  }
  step.child_step(kStepOther);
  ScriptOnTerminal host(*term, script);
  platform::Console con(host);
  int level = -1, lives = -1;
  try {
    game::run(con, [&](const game::State& s, platform::Console&) {
      const bool same = s.lev == level && s.life == lives;
      level = s.lev;
      lives = s.life;
      step.child_step(same ? kStepTick : kStepOther);
    });
  } catch (const platform::RunEnded&) {
    // the script played out
  }
  term->restore();
  return 0;
}

// Bytes of every tick of play, at 80 x 25 as the game is mostly played.
std::vector<std::size_t> measure_ticks(const Script& script) {
  Lockstep step;
  const Pty p = spawn([&] { return game_child(step, script); }, "dummy", 25, 80);
  std::vector<std::size_t> ticks;
  for (;;) {
    char tag = 0;
    const long bytes = step.parent_step(p.master, &tag);
    if (bytes < 0) break;
    if (tag == kStepTick) ticks.push_back(static_cast<std::size_t>(bytes));
  }
  drain(p.master, 200);
  int status = 0;
  waitpid(p.child, &status, 0);
  close(p.master);
  return ticks;
}

// ---- The real zmyrk.

using bench::await;
using bench::send;

struct Window {
  double seconds = 0;
  double cpu_all = 0, cpu_main = 0;  // percent of one core
  std::size_t bytes = 0;
  std::vector<std::size_t> bursts;  // bytes per burst of output (one present each)
};

// Watches the child for `seconds`: CPU, and the output split into bursts by 8 ms of quiet.
// `at` lists keys to send at given offsets (s) from the start.
Window watch(const Pty& p, double seconds,
             const std::vector<std::pair<double, const char*>>& at = {}) {
  Window w;
  const bench::ThreadCosts c0 = bench::costs_of(p.child);
  const auto t0 = Clock::now();
  const auto end = t0 + std::chrono::duration<double>(seconds);
  std::size_t burst = 0, next_key = 0;
  char buf[4096];
  while (Clock::now() < end) {
    const double now = std::chrono::duration<double>(Clock::now() - t0).count();
    if (next_key < at.size() && now >= at[next_key].first) send(p.master, at[next_key++].second);
    pollfd fd{p.master, POLLIN, 0};
    if (poll(&fd, 1, 8) > 0) {
      const ssize_t n = read(p.master, buf, sizeof buf);
      if (n <= 0) break;
      burst += static_cast<std::size_t>(n);
      w.bytes += static_cast<std::size_t>(n);
    } else if (burst > 0) {
      w.bursts.push_back(burst);
      burst = 0;
    }
  }
  if (burst > 0) w.bursts.push_back(burst);
  const bench::ThreadCosts c1 = bench::costs_of(p.child);
  w.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  w.cpu_all = 100.0 * static_cast<double>(c1.cpu_ns - c0.cpu_ns) / (w.seconds * 1e9);
  w.cpu_main = 100.0 * static_cast<double>(c1.main_cpu_ns - c0.main_cpu_ns) / (w.seconds * 1e9);
  return w;
}

struct GameFigures {
  bool ok = false;
  std::string failure;
  Window wait, play;
  double run_cpu_s = 0, run_wall_s = 0;  // the whole run, from getrusage
};

GameFigures measure_game(const char* zmyrk) {
  GameFigures g;
  const auto started = Clock::now();
  const Pty p = spawn([&] {
    execl(zmyrk, zmyrk, static_cast<char*>(nullptr));
    std::perror(zmyrk);
    return 127;
  });
  std::string seen;
  const auto fail = [&](const char* what) {
    g.failure = what;
    kill(p.child, SIGTERM);
    drain(p.master, 300);
    waitpid(p.child, nullptr, 0);
    close(p.master);
    return g;
  };
  if (!await(p.master, seen, "*ЗМЫРК*")) return fail("no intro screen");
  drain(p.master, 300);
  g.wait = watch(p, 3.0);  // the intro's key wait
  send(p.master, " ");
  if (!await(p.master, seen, "(1-9)")) return fail("no difficulty prompt");
  send(p.master, "1");
  seen.clear();
  if (!await(p.master, seen, "(1-9)")) return fail("no speed prompt");
  send(p.master, "9");
  if (!await(p.master, seen, "Уравинь")) return fail("no level screen");
  drain(p.master, 100);
  send(p.master, "\x1b[A");
  // The start jingle holds for 0.8 s, then a move every 34 ms. The snake runs a rectangle well
  // inside the frame: right, up, left, down, right...
  const char* up = "\x1b[A";
  const char* down = "\x1b[B";
  const char* right = "\x1b[C";
  const char* left = "\x1b[D";
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  std::vector<std::pair<double, const char*>> turns;
  for (double lap = 0; lap < 3; ++lap) {
    const double t = 0.6 + lap * 2.6;
    turns.push_back({t, up});
    turns.push_back({t + 0.45, left});
    turns.push_back({t + 1.35, down});
    turns.push_back({t + 1.75, right});
  }
  g.play = watch(p, 7.5, turns);
  send(p.master, "\x1b");
  drain(p.master, 500);
  int status = 0;
  rusage ru{};
  wait4(p.child, &status, 0, &ru);
  close(p.master);
  g.run_wall_s = std::chrono::duration<double>(Clock::now() - started).count();
  g.run_cpu_s = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  g.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!g.ok) g.failure = "zmyrk did not exit cleanly";
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  const char* zmyrk = argc > 1 ? argv[1] : ZMYRK_PATH;
  signal(SIGPIPE, SIG_IGN);

  const PresentFigures pf = measure_presents();
  std::printf("%-46s %12s %12s %10s\n", "terminal (xterm-256color, 100 x 30)", "median", "max",
              "target");
  std::printf("%-46s %12ld %12s %10s\n", "bytes, start of curses", pf.start, "", "");
  std::printf("%-46s %12ld %12s %10s\n", "bytes, whole level screen", pf.full_screen, "", "");
  std::printf("%-46s %12zu %12zu %10s\n", "bytes, play tick (3 cells)", median(pf.ticks),
              pf.ticks.empty() ? 0 : *std::max_element(pf.ticks.begin(), pf.ticks.end()), "<= 150");
  std::printf("%-46s %12zu %12zu %10s\n", "bytes, victory box redraw (100 cells)", median(pf.boxes),
              pf.boxes.empty() ? 0 : *std::max_element(pf.boxes.begin(), pf.boxes.end()), "");

  // Whole recorded games that turn often: to the game-over box, and six levels of the bot.
  std::vector<std::string> scripts;
  for (int a = 2; a < argc; ++a) scripts.emplace_back(argv[a]);
  if (scripts.empty())
    scripts = {std::string(ZMYRK_PICTURES) + "/game-over.keys",
               std::string(ZMYRK_PICTURES) + "/play.keys"};
  std::printf("\n%-34s %7s %8s %8s %8s %14s\n", "bytes per tick (80 x 25)", "ticks", "mean", "p99",
              "max", "target");
  for (const std::string& path : scripts) {
    Script script;
    std::string why;
    if (!read_script(path, script, why)) {
      std::printf("%s\n", why.c_str());
      return 1;
    }
    const std::vector<std::size_t> ticks = measure_ticks(script);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("%-34s %7zu %8.1f %8zu %8zu %14s\n", name.c_str(), ticks.size(), mean(ticks),
                bench::percentile(ticks, 99), most(ticks), "<= 90, <= 200");
  }

  const GameFigures g = measure_game(zmyrk);
  if (!g.ok) {
    std::printf("zmyrk (%s): %s\n", zmyrk, g.failure.c_str());
    return 1;
  }
  std::printf("\n%-46s %12s %12s %10s\n", "the real zmyrk", "all threads", "game thread", "target");
  std::printf("%-46s %11.2f%% %11.2f%% %10s\n", "CPU per second, play at speed 9", g.play.cpu_all,
              g.play.cpu_main, "<= 1%");
  std::printf("%-46s %11.2f%% %11.2f%% %10s\n", "CPU per second, key wait (intro)", g.wait.cpu_all,
              g.wait.cpu_main, "~0");
  std::printf("%-46s %12zu %12s %10s\n", "bytes per present in play (median)",
              median(g.play.bursts), "", "");
  std::printf("%-46s %12.1f %12s %10s\n", "bytes per present in play (mean)", mean(g.play.bursts),
              "", "<= 90");
  std::printf("%-46s %12zu %12s %10s\n", "bytes per present in play (p99)",
              bench::percentile(g.play.bursts, 99), "", "<= 200");
  std::printf("%-46s %12.0f %12s %10s\n", "presents with output per second of play",
              static_cast<double>(g.play.bursts.size()) / g.play.seconds, "", "");
  std::printf("%-46s %12zu %12s %10s\n", "bytes written during the key wait", g.wait.bytes, "",
              "0");
  std::printf("%-46s %11.2fs %11.1fs %10s\n", "CPU of the whole run (getrusage), wall time",
              g.run_cpu_s, g.run_wall_s, "");
  return 0;
}
