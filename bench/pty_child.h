// The real zmyrk (or any body of code) behind a pseudo-terminal, for the benchmarks that measure
// a running program: what it writes (what its threads cost is bench/figures.h's).
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "bench/figures.h"

namespace bench {

using Clock = std::chrono::steady_clock;

constexpr unsigned short kPaneRows = 30;
constexpr unsigned short kPaneColumns = 100;

struct Pty {
  int master = -1;
  pid_t child = -1;
};

// Forks a child on a fresh xterm-256color pty, 100 x 30 unless told; the child runs body and
// exits with its result. SDL's audio goes to the driver named (nullptr: SDL's own choice, on this
// machine).
inline Pty spawn(const std::function<int()>& body, const char* audio_driver = "dummy",
                 unsigned short rows = kPaneRows, unsigned short columns = kPaneColumns) {
  keep_games_aside();
  winsize ws{};
  ws.ws_row = rows;
  ws.ws_col = columns;
  Pty p;
  p.child = forkpty(&p.master, nullptr, nullptr, &ws);
  if (p.child < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (p.child == 0) {
    setenv("TERM", "xterm-256color", 1);
    if (audio_driver != nullptr)
      setenv("SDL_AUDIODRIVER", audio_driver, 1);
    else
      unsetenv("SDL_AUDIODRIVER");
    _exit(body());
  }
  return p;
}

// Reads what the terminal was sent until it has been quiet for quiet_ms; returns the bytes.
inline std::string drain(int master, int quiet_ms) {
  std::string got;
  char buf[4096];
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, quiet_ms) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Reads from the pty until `text` has been seen, returning as soon as it has; false after
// timeout.
inline bool await(int master, std::string& seen, const std::string& text, int timeout_ms = 5000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[4096];
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

inline void send(int master, const char* keys) {
  if (write(master, keys, std::strlen(keys)) < 0) std::perror("write");
}

}  // namespace bench
