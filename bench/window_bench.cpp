// What the window costs: the time of a present (a whole new screen, a play tick, nothing new) at
// scales 1 to 3 and the pixels each uploads, against uploading the whole window every time; how
// true the short delays stay with the window's event wait; how long a key takes from the X
// server to the screen; the pixels a real game at speed 9 uploads per tick; and the CPU and
// wake-ups of the real `zmyrk --window` at a key wait and in play at speed 9. Prints a table; not
// a test (the figures depend on the machine and its load).
//
// Usage: window_bench [path/to/zmyrk]
// On the display in DISPLAY, or, when none is set, on an Xvfb of 2560 x 1440 of its own (the X
// server's CPU is then shown too).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "bench/screens.h"
#include "game/game.h"
#include "platform/console.h"
#include "platform/live/live_host.h"
#include "platform/live/recording.h"
#include "platform/script/key_script.h"
#include "platform/window/window.h"

#ifndef ZMYRK_PATH
#define ZMYRK_PATH "zmyrk"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using platform::window::SdlWindow;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

pid_t g_xvfb = 0;

// An X server of our own when there is no display.
bool ensure_display() {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return true;
  int fds[2];
  if (pipe(fds) != 0) return false;
  g_xvfb = fork();
  if (g_xvfb == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2560x1440x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char number[32] = {};
  const ssize_t n = read(fds[0], number, sizeof number - 1);
  close(fds[0]);
  if (n <= 0) return false;
  number[std::strcspn(number, "\n")] = '\0';
  setenv("DISPLAY", (std::string(":") + number).c_str(), 1);
  // No desktop session around it: no message bus to look for (nor to launch).
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zmyrk-no-bus", 1);
  return true;
}

// ---- The window in this process.

SDL_Window* sdl_window(const SdlWindow& w) {
  return SDL_GetWindowFromID(w.window_id());
}

// Lets the window take its new size (the resize comes back from the X server as an event).
void settle(SdlWindow& w) {
  std::vector<platform::Key> keys;
  for (int i = 0; i < 20; ++i) {
    w.take(0, keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

struct PresentRow {
  int scale = 0;
  double full_ms = 0, tick_ms = 0, tick_p99_ms = 0, idle_us = 0, whole_ms = 0;
  double full_px = 0, tick_px = 0, tick_rects = 0;
  double xvfb_tick_us = 0, xvfb_whole_us = 0;
};

long long xvfb_cpu() {
  return g_xvfb > 0 ? bench::costs_of(g_xvfb).cpu_ns : 0;
}

PresentRow measure_presents(SdlWindow& window, int scale) {
  PresentRow row;
  row.scale = scale;
  SDL_SetWindowSize(sdl_window(window), 720 * scale, 400 * scale);
  bench::PresentOnly host(window);
  platform::Console con(host);
  con._setcursortype(0);
  bench::level_screen(con, 1);
  con.delay(1);
  settle(window);
  con.delay(1);

  // A whole new screen: every cell changes, the level screen in two colours by turns.
  constexpr int kFull = 20;
  std::vector<double> full;
  auto before = window.stats();
  for (int i = 0; i < kFull; ++i) {
    bench::level_screen(con, i % 2 == 0 ? 4 : 1);
    const auto t = Clock::now();
    con.delay(1);
    full.push_back(ms_since(t));
  }
  auto after = window.stats();
  row.full_ms = bench::median(full);
  row.full_px = static_cast<double>(after.pixels - before.pixels) / kFull;

  // Play ticks as the game makes them: the new head, the old head turned body, the tail erased,
  // then a present at the click's delay.
  constexpr int kTicks = 300;
  std::vector<double> ticks;
  before = window.stats();
  long long x0 = xvfb_cpu();
  for (int t = 0; t < kTicks; ++t) {
    const int head = 2 + t % 70, row_y = 2 + (t / 70) % 20;
    con.printchar(0x3A, static_cast<std::int8_t>(head), static_cast<std::int8_t>(row_y), 15, 1);
    con.printchar(static_cast<std::int8_t>(0xDB), static_cast<std::int8_t>(head - 1),
                  static_cast<std::int8_t>(row_y), 15, 1);
    if (head >= 7)
      con.printchar(0x20, static_cast<std::int8_t>(head - 6), static_cast<std::int8_t>(row_y), 15,
                    1);
    const auto t0 = Clock::now();
    con.delay(1);
    ticks.push_back(ms_since(t0));
  }
  after = window.stats();
  row.xvfb_tick_us = static_cast<double>(xvfb_cpu() - x0) / 1e3 / kTicks;
  row.tick_ms = bench::median(ticks);
  row.tick_p99_ms = bench::percentile(ticks, 99);
  row.tick_px = static_cast<double>(after.pixels - before.pixels) / kTicks;
  row.tick_rects = static_cast<double>(after.rects - before.rects) / kTicks;

  // Nothing new: the presents at kbhit and at a tone's delay.
  std::vector<double> idle;
  for (int i = 0; i < 1000; ++i) {
    const auto t = Clock::now();
    con.delay(1);
    idle.push_back(ms_since(t) * 1000);
  }
  row.idle_us = bench::median(idle);

  // The other way: the whole window sent on every tick, as a texture uploaded whole would be,
  // through SDL's window surface (made here: on X11 the window puts its pixels from its own).
  std::vector<double> whole;
  SDL_GetWindowSurface(sdl_window(window));
  x0 = xvfb_cpu();
  for (int i = 0; i < 100; ++i) {
    const auto t = Clock::now();
    SDL_UpdateWindowSurface(sdl_window(window));
    whole.push_back(ms_since(t));
  }
  row.xvfb_whole_us = static_cast<double>(xvfb_cpu() - x0) / 1e3 / 100;
  row.whole_ms = bench::median(whole);
  return row;
}

// delay(1..5) on the live core with the window as its key source: how far past its deadline each
// one ends. The deadlines are absolute (each delay counts from the end of the one before, as the
// game's clock does), so the overshoot is measured against them, not against the call.
struct DelayRow {
  int ms;
  double median_us, p99_us;
};
std::vector<DelayRow> measure_delays(SdlWindow& window) {
  std::vector<DelayRow> rows;
  for (int ms = 1; ms <= 5; ++ms) {
    platform::live::LiveHost live({.display = window, .keys = window});
    const auto start = Clock::now();
    std::vector<double> over;
    platform::KeyQueue queue;
    for (int i = 1; i <= 300; ++i) {
      // The delay's sleep comes at the next look at the keys, as in a tick.
      live.delay_ms(static_cast<std::uint16_t>(ms));
      live.poll_keys(queue);
      over.push_back(ms_since(start) * 1000 - i * ms * 1000.0);
    }
    rows.push_back({ms, bench::median(over), bench::percentile(over, 99)});
  }
  return rows;
}

// A key sent to the window through the X server (a second connection, as a keyboard's events
// come), until the game has it and until a cell it changes is on the screen.
struct Latency {
  double to_game_ms = 0, to_screen_ms = 0, to_screen_p99_ms = 0;
  int keys = 0;
};
Latency measure_latency(SdlWindow& window) {
  Latency l;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl_window(window), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return l;
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return l;
  const ::Window target = info.info.x11.window;
  SDL_SetWindowSize(sdl_window(window), 1440, 800);
  SDL_RaiseWindow(sdl_window(window));
  bench::PresentOnly host(window);
  platform::Console con(host);
  bench::level_screen(con, 1);
  con.delay(1);
  settle(window);
  XEvent ev{};
  ev.xkey.display = x;
  ev.xkey.window = target;
  ev.xkey.root = DefaultRootWindow(x);
  ev.xkey.same_screen = True;
  ev.xkey.keycode = XKeysymToKeycode(x, XK_a);
  std::vector<double> game, screen;
  std::vector<platform::Key> keys;
  for (int i = 0; i < 200; ++i) {
    ev.type = KeyPress;
    const auto t0 = Clock::now();
    XSendEvent(x, target, True, KeyPressMask, &ev);
    XFlush(x);
    keys.clear();
    while (keys.empty()) {
      window.wait(platform::live::kNoDeadline);
      window.take(0, keys);
    }
    game.push_back(ms_since(t0));
    con.printchar('A' + i % 26, 40, 12, 14, 1);
    con.delay(1);  // the present: back once the X server has the pixels
    screen.push_back(ms_since(t0));
    ev.type = KeyRelease;
    XSendEvent(x, target, True, KeyReleaseMask, &ev);
    XFlush(x);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    window.take(0, keys);
  }
  XCloseDisplay(x);
  l.keys = static_cast<int>(game.size());
  l.to_game_ms = bench::median(game);
  l.to_screen_ms = bench::median(screen);
  l.to_screen_p99_ms = bench::percentile(screen, 99);
  return l;
}

// The key script of a game at speed 9 that runs rectangles well inside the frame for 25 s.
std::string speed9_script() {
  std::ostringstream s;
  s << "0 space\n100 1\n200 9\n300 up\n";
  const char* turns[] = {"up", "left", "down", "right"};
  const int lengths[] = {350, 700, 350, 700};
  int i = 0;
  for (int t = 1700; t < 25000; t += lengths[i % 4], ++i) s << t << ' ' << turns[i % 4] << '\n';
  return s.str();
}

// The window's display, noting what each present uploads.
class CountingDisplay final : public platform::live::Display {
 public:
  explicit CountingDisplay(SdlWindow& w) : w_(w) {}
  void present(const platform::ScreenView& v) override {
    const auto before = w_.stats().pixels;
    w_.present(v);
    const auto drawn = w_.stats().pixels - before;
    if (drawn > 0) per_paint.push_back(static_cast<double>(drawn));
  }
  bool held() override { return w_.held(); }
  void wait_while_held() override { w_.wait_while_held(); }
  std::vector<double> per_paint;

 private:
  SdlWindow& w_;
};

struct PlayRow {
  double median_px = 0, p90_px = 0, paints_per_s = 0, seconds = 0;
};
PlayRow measure_play(SdlWindow& window) {
  PlayRow r;
  SDL_SetWindowSize(sdl_window(window), 1440, 800);
  settle(window);
  std::istringstream text(speed9_script());
  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  platform::script::parse_key_script(text, keys, error);
  platform::live::ScriptKeys demo(std::move(keys), window);
  CountingDisplay display(window);
  platform::live::LiveHost live({.display = display, .keys = demo});
  platform::Console con(live);
  const auto t = Clock::now();
  try {
    game::run(con);
  } catch (const platform::RunEnded&) {
  }
  r.seconds = ms_since(t) / 1000;
  r.median_px = bench::median(display.per_paint);
  r.p90_px = bench::percentile(display.per_paint, 90);
  r.paints_per_s = static_cast<double>(display.per_paint.size()) / r.seconds;
  return r;
}

// ---- The real zmyrk.

pid_t start_zmyrk(const char* zmyrk, const std::vector<std::string>& args, bool sound) {
  bench::keep_games_aside();
  const pid_t pid = fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<char*> argv{const_cast<char*>(zmyrk)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    if (!sound) argv.push_back(const_cast<char*>("--mute"));
    argv.push_back(nullptr);
    execv(zmyrk, argv.data());
    _exit(127);
  }
  return pid;
}

struct Watch {
  double cpu_all = 0, cpu_main = 0, wakeups = 0;  // percent of a core; per second
  double xvfb = 0;
};
Watch watch(pid_t pid, double seconds) {
  const bench::ThreadCosts u0 = bench::costs_of(pid);
  const long long x0 = xvfb_cpu();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const bench::ThreadCosts u1 = bench::costs_of(pid);
  const double s = ms_since(t0) / 1000;
  Watch w;
  w.cpu_all = 100.0 * static_cast<double>(u1.cpu_ns - u0.cpu_ns) / (s * 1e9);
  w.cpu_main = 100.0 * static_cast<double>(u1.main_cpu_ns - u0.main_cpu_ns) / (s * 1e9);
  w.wakeups = static_cast<double>(u1.switches - u0.switches) / s;
  w.xvfb = 100.0 * static_cast<double>(xvfb_cpu() - x0) / (s * 1e9);
  return w;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const char* zmyrk = argc > 1 ? argv[1] : ZMYRK_PATH;
  if (!ensure_display()) {
    std::printf("window_bench: no display, and Xvfb cannot be started\n");
    return 1;
  }
  std::string why;
  auto window = SdlWindow::open({}, why);
  if (!window) {
    std::printf("window_bench: %s\n", why.c_str());
    return 1;
  }
  std::printf("display %s, SDL video driver %s%s\n\n", std::getenv("DISPLAY"),
              SDL_GetCurrentVideoDriver(), g_xvfb > 0 ? " (Xvfb of our own)" : "");

  std::vector<PresentRow> rows;
  for (int scale = 1; scale <= 3; ++scale) rows.push_back(measure_presents(*window, scale));
  std::printf("%-40s %10s %10s %10s\n", "present (median)", "scale 1", "scale 2", "scale 3");
  const auto line = [&](const char* what, auto get, const char* format) {
    std::printf("%-40s", what);
    for (const auto& r : rows) std::printf(format, get(r));
    std::printf("\n");
  };
  line(
      "whole new screen, ms", [](const PresentRow& r) { return r.full_ms; }, " %10.3f");
  line(
      "  pixels uploaded", [](const PresentRow& r) { return r.full_px; }, " %10.0f");
  line(
      "play tick (3 cells), ms", [](const PresentRow& r) { return r.tick_ms; }, " %10.3f");
  line(
      "  99th percentile, ms", [](const PresentRow& r) { return r.tick_p99_ms; }, " %10.3f");
  line(
      "  pixels uploaded (4 bytes each)", [](const PresentRow& r) { return r.tick_px; }, " %10.0f");
  line(
      "  rectangles", [](const PresentRow& r) { return r.tick_rects; }, " %10.1f");
  if (g_xvfb > 0)
    line(
        "  X server CPU per tick, us", [](const PresentRow& r) { return r.xvfb_tick_us; },
        " %10.1f");
  line(
      "nothing new, us", [](const PresentRow& r) { return r.idle_us; }, " %10.2f");
  line(
      "whole window sent instead, ms", [](const PresentRow& r) { return r.whole_ms; }, " %10.3f");
  if (g_xvfb > 0)
    line(
        "  X server CPU per update, us", [](const PresentRow& r) { return r.xvfb_whole_us; },
        " %10.1f");

  std::printf("\n%-40s %10s %10s %10s\n", "delay(n) past its deadline, window keys", "median",
              "99th", "target");
  for (const DelayRow& d : measure_delays(*window))
    std::printf("delay(%d), us %-29s %10.1f %10.1f %10s\n", d.ms, "", d.median_us, d.p99_us,
                "< 1000");

  const Latency l = measure_latency(*window);
  std::printf("\n%-40s %10s %10s\n", "key from the X server (scale 2)", "median", "99th");
  std::printf("%-40s %10.3f\n", "to the game, ms", l.to_game_ms);
  std::printf("%-40s %10.3f %10.3f\n", "to the screen (one cell drawn), ms", l.to_screen_ms,
              l.to_screen_p99_ms);

  const PlayRow p = measure_play(*window);
  std::printf("\n%-40s %10s %10s\n", "a demo game at speed 9 (scale 2)", "median", "90th");
  std::printf("%-40s %10.0f %10.0f\n", "pixels uploaded per drawing present", p.median_px,
              p.p90_px);
  std::printf("%-40s %10.0f\n", "  bytes", p.median_px * 4);
  std::printf("%-40s %10.1f\n", "drawing presents per second", p.paints_per_s);
  window.reset();

  // The real program: at the intro's key wait, muted and with a (dummy) sound device, and in
  // play at speed 9 from a demo.
  std::printf("\n%-40s %10s %10s %10s %10s\n", "the real zmyrk --window", "all thr.", "game thr.",
              "wakeups/s", g_xvfb > 0 ? "X server" : "");
  for (const bool sound : {false, true}) {
    const pid_t pid = start_zmyrk(zmyrk, {"--window"}, sound);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Watch w = watch(pid, 5.0);
    stop(pid);
    std::printf("%-40s %9.3f%% %9.3f%% %10.1f %9.3f%%\n",
                sound ? "key wait (intro), dummy sound" : "key wait (intro), --mute", w.cpu_all,
                w.cpu_main, w.wakeups, w.xvfb);
  }
  char script[] = "/tmp/zmyrk-window-bench.XXXXXX";
  const int fd = mkstemp(script);
  const std::string keys = speed9_script();
  if (fd < 0 || write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return 1;
  close(fd);
  for (const bool sound : {false, true}) {
    const pid_t pid = start_zmyrk(zmyrk, {"--window", "--demo", script}, sound);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // intro, prompts, jingle
    const Watch w = watch(pid, 8.0);
    stop(pid);
    std::printf("%-40s %9.3f%% %9.3f%% %10.1f %9.3f%%\n",
                sound ? "play at speed 9, dummy sound" : "play at speed 9, --mute", w.cpu_all,
                w.cpu_main, w.wakeups, w.xvfb);
  }
  std::printf("%-40s %10s\n", "target in play (all threads)", "< 1%");
  unlink(script);
  if (g_xvfb > 0) {
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
  }
  return 0;
}
