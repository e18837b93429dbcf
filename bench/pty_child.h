// The real zmyrk (or any body of code) behind a pseudo-terminal, for the benchmarks that measure
// a running program: what it writes, and what its threads cost in CPU and wake-ups.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

// What the threads of a process have cost so far: CPU time (schedstat's first field) and
// wake-ups (context switches, voluntary and not), over all threads and for the main one.
struct ThreadCosts {
  long long cpu_ns = 0, main_cpu_ns = 0;
  long long switches = 0, main_switches = 0;
  int threads = 0;
};

inline ThreadCosts costs_of(pid_t pid) {
  ThreadCosts c;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return c;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = dir + "/" + e->d_name;
    const bool main = std::atoi(e->d_name) == pid;
    long long ns = 0, switches = 0;
    if (FILE* f = std::fopen((task + "/schedstat").c_str(), "r")) {
      if (std::fscanf(f, "%lld", &ns) != 1) ns = 0;
      std::fclose(f);
    }
    if (FILE* f = std::fopen((task + "/status").c_str(), "r")) {
      char line[256];
      long long n = 0;
      while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &n) == 1 ||
            std::sscanf(line, "nonvoluntary_ctxt_switches: %lld", &n) == 1)
          switches += n;
      std::fclose(f);
    }
    ++c.threads;
    c.cpu_ns += ns;
    c.switches += switches;
    if (main) {
      c.main_cpu_ns += ns;
      c.main_switches += switches;
    }
  }
  closedir(d);
  return c;
}

inline std::size_t median(std::vector<std::size_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench
