// What every benchmark reads its figures with: one percentile for all the tables, and what the
// threads of a running process have cost so far; and where the games a measured zmyrk plays go.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The smallest value that at least `percent` % of the values do not exceed (the nearest rank):
// 50 is the median (the lower middle of an even count), 100 the most; 0 for no values.
template <typename T>
T percentile(std::vector<T> v, int percent) {
  if (v.empty()) return T{};
  const std::size_t rank =
      (v.size() * static_cast<std::size_t>(std::clamp(percent, 1, 100)) + 99) / 100;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(rank - 1), v.end());
  return v[rank - 1];
}

template <typename T>
T median(std::vector<T> v) {
  return percentile(std::move(v), 50);
}

// What the threads of a process have cost so far: CPU time (schedstat's first field, ns) and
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

// The games a benchmark's zmyrk plays are kept (as every game is) in a scratch folder of the
// benchmark's, removed when it ends: never in the player's own, whose oldest games they would
// push out. Called before the first zmyrk starts (it sets XDG_STATE_HOME for the children).
inline void keep_games_aside() {
  static const struct Aside {
    std::string folder;
    Aside() {
      char name[] = "/tmp/zmyrk-bench-games.XXXXXX";
      if (::mkdtemp(name) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
      }
      folder = name;
      ::setenv("XDG_STATE_HOME", name, 1);
    }
    ~Aside() {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  } aside;
  (void)aside;
}

}  // namespace bench
