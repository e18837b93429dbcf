// The soak: ten million ticks of piloted play through the scripted host, with the invariant
// checker after every tick, printing the memory after the first 100 000 ticks and at the end
// (it must not grow) and the rate.
//   soak [--ticks N] [--no-check]
// A run is one call of the game's main: games follow each other through game overs until a
// victory ends it, or a million ticks. Runs cycle through the difficulties and start seconds.
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/console.h"
#include "platform/script/script_host.h"
#include "test_support/invariants.h"
#include "test_support/steer.h"

namespace {

// The scripted host, minus what it records by design of a replay: the tone calls, and every key
// it was fed. The pilot's keys wait in a small queue of their own and all arrive at once; the
// virtual clock, the seconds and the presents are the scripted host's.
class SoakHost : public platform::script::ScriptHost {
 public:
  explicit SoakHost(std::int32_t start_seconds) : ScriptHost({}, start_seconds) {}

  void press(platform::Key key) { pending_.push_back(key); }
  std::function<void()> on_wait;  // a key wait with nothing pending: press something

  void poll_keys(platform::KeyQueue& queue) override {
    // Keys that find the queue full are lost, as on the scripted host.
    for (const platform::Key& key : pending_) queue.push(key);
    pending_.clear();
  }
  bool wait_key(platform::KeyQueue& queue) override {
    if (pending_.empty() && on_wait) on_wait();
    poll_keys(queue);
    return !queue.empty();
  }
  void sound(std::uint16_t) override {}
  void nosound() override {}

 private:
  std::vector<platform::Key> pending_;
};

struct Memory {
  long max_rss_kb = 0;   // getrusage: peak resident set
  long vm_rss_kb = 0;    // /proc/self/status: resident now
  long vm_hwm_kb = 0;    // /proc/self/status: peak resident
  long rss_anon_kb = 0;  // /proc/self/status: resident and not backed by a file (heap, stacks)
  long heap_kb = 0;      // malloc: bytes in use
};

Memory memory() {
  Memory m;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  m.max_rss_kb = usage.ru_maxrss;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    const auto field = [&](const char* name, long& value) {
      if (line.rfind(name, 0) == 0) value = std::atol(line.c_str() + std::strlen(name));
    };
    field("VmRSS:", m.vm_rss_kb);
    field("VmHWM:", m.vm_hwm_kb);
    field("RssAnon:", m.rss_anon_kb);
  }
  m.heap_kb = static_cast<long>(mallinfo2().uordblks / 1024);
  return m;
}

void print_memory(const char* when, const Memory& m) {
  std::printf(
      "%-20s ru_maxrss %5ld KB  VmRSS %5ld KB  VmHWM %5ld KB  RssAnon %5ld KB  heap %4ld KB\n",
      when, m.max_rss_kb, m.vm_rss_kb, m.vm_hwm_kb, m.rss_anon_kb, m.heap_kb);
}

struct RunEndedByCap {};

}  // namespace

int main(int argc, char** argv) {
  long long total = 10'000'000;
  bool check = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
      total = std::atoll(argv[++i]);
    } else if (std::strcmp(argv[i], "--no-check") == 0) {
      check = false;
    } else {
      std::fprintf(stderr, "usage: soak [--ticks N] [--no-check]\n");
      return 2;
    }
  }
  constexpr long long kRunTicks = 1'000'000;
  constexpr long long kEarly = 100'000;

  long long ticks = 0, crabs = 0, runs = 0, victories = 0, virtual_ms = 0;
  int max_level = 0, max_dlin = 0;
  Memory early{};
  const auto t0 = std::chrono::steady_clock::now();
  auto t_early = t0;
  while (ticks < total) {
    const int difficulty = 1 + static_cast<int>(runs % 9);
    SoakHost host(static_cast<std::int32_t>(runs * 7));
    platform::Console con(host);
    // Every key wait gets the difficulty digit and a right arrow: a prompt takes the digit, the
    // start gate the arrow, any other wait the first code that comes.
    host.on_wait = [&] {
      host.press({static_cast<std::uint8_t>('0' + difficulty), false});
      host.press(test_support::steer::key_for(4));
    };
    test_support::invariants::Checker checker;
    test_support::steer::Pilot pilot;
    long long run_ticks = 0;
    std::int16_t score = 0;
    ++runs;
    try {
      game::run(con, [&](const game::State& s, platform::Console& c) {
        ++ticks;
        ++run_ticks;
        if (check) {
          if (const auto v = checker.check(s, c)) {
            std::fprintf(stderr, "run %lld, tick %lld: %s\n", runs, run_ticks, v->c_str());
            std::exit(1);
          }
        }
        crabs += s.score > score;
        score = s.score;
        max_level = std::max<int>(max_level, s.lev);
        max_dlin = std::max<int>(max_dlin, s.dlin);
        if (ticks == kEarly) {
          early = memory();
          t_early = std::chrono::steady_clock::now();
        }
        if (run_ticks == kRunTicks || ticks == total) throw RunEndedByCap{};
        const int nap = pilot.choose(s, c.cells());
        if (nap != s.newnap) host.press(test_support::steer::key_for(nap));
      });
      ++victories;  // the game's main returns only after the victory (or Escape, never fed)
    } catch (const RunEndedByCap&) {
    } catch (const platform::RunEnded&) {
      std::fprintf(stderr, "run %lld ended by the host\n", runs);
      return 1;
    }
    virtual_ms += static_cast<long long>(host.clock_ms());
  }
  const auto t1 = std::chrono::steady_clock::now();
  const Memory end = memory();
  const double seconds = std::chrono::duration<double>(t1 - t0).count();
  const double after_early = std::chrono::duration<double>(t1 - t_early).count();

  std::printf("soak: %lld ticks in %lld runs, invariants %s\n", ticks, runs,
              check ? "checked every tick" : "not checked");
  std::printf(
      "play: %lld crabs eaten, %lld victories, highest level %d, longest dlin %d, "
      "%.1f virtual hours\n",
      crabs, victories, max_level, max_dlin, static_cast<double>(virtual_ms) / 3.6e6);
  std::printf("rate: %.0f ticks/s over the whole soak (%.1f s)",
              static_cast<double>(ticks) / seconds, seconds);
  if (ticks > kEarly)
    std::printf(", %.0f ticks/s after the first 100000",
                static_cast<double>(ticks - kEarly) / after_early);
  std::printf("\n");
  if (ticks >= kEarly) print_memory("after 100000 ticks:", early);
  print_memory("at the end:", end);
  if (ticks >= kEarly) {
    // The peak figures also count the program's own code paged in on first use (the victory,
    // the later levels); what the game could leak shows in the heap and the anonymous pages.
    const long heap = end.heap_kb - early.heap_kb, anon = end.rss_anon_kb - early.rss_anon_kb;
    std::printf(
        "growth since 100000 ticks: heap %+ld KB, RssAnon %+ld KB, VmRSS %+ld KB, "
        "peak %+ld KB: %s\n",
        heap, anon, end.vm_rss_kb - early.vm_rss_kb, end.max_rss_kb - early.max_rss_kb,
        heap <= 16 && anon <= 64 ? "flat" : "GROWING");
  }
  return 0;
}
