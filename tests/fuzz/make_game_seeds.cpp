// Writes the game fuzzer's seed corpus: real games, each encoded as fuzzer input.
//   make_game_seeds DIR              writes the seeds into DIR
//   make_game_seeds --print INPUT    prints a fuzzer input as a key script and checks it
// Short games are written as key scripts; longer ones are played by the steering policy of
// tests/steer.h, their keys recorded with their arrival times. Every seed is checked before it is
// written: it decodes to the same keys, replays to the same end screen, and breaks no invariant.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/game_input.h"
#include "tests/steer.h"

namespace {

using platform::ScriptedKey;

std::vector<ScriptedKey> parse(const std::string& script) {
  std::istringstream in(script);
  std::vector<ScriptedKey> keys;
  std::string error;
  if (!platform::parse_key_script(in, keys, error)) {
    std::fprintf(stderr, "bad script: %s\n", error.c_str());
    std::exit(1);
  }
  return keys;
}

// Plays a game from the script's first keys on, steered by the policy, and returns every key it
// took with its arrival time. Key waits get a '9' and a right arrow: a digit for a prompt, an
// extended key for the start gate. The game is left with Escape once done() says so.
std::vector<ScriptedKey> piloted(const std::string& start,
                                 const std::function<bool(const game::State&, long)>& done) {
  std::vector<ScriptedKey> keys = parse(start);
  auto result = replay::prepare(keys);
  platform::ScriptHost& host = *result.host;
  const auto feed = [&](platform::Key key) {
    const std::uint64_t last = keys.empty() ? 0 : keys.back().at_ms;
    keys.push_back({std::max(host.clock_ms(), last), key});
    host.feed(key);
  };
  host.on_starve = [&] {
    feed({'9', false});
    feed(steer::key_for(4));
    return true;
  };
  steer::Pilot pilot;
  long ticks = 0;
  bool leaving = false;
  replay::play(result, [&](const game::State& s, platform::Console& con) {
    ++ticks;
    if (leaving) return;
    if (done(s, ticks) || ticks > 20000) {
      feed({27, false});
      leaving = true;
      return;
    }
    const int nap = pilot.choose(s, con.cells());
    if (nap != s.newnap) feed(steer::key_for(nap));
  });
  host.on_starve = nullptr;
  return keys;
}

bool same(const std::vector<ScriptedKey>& a, const std::vector<ScriptedKey>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].at_ms != b[i].at_ms || a[i].key != b[i].key) return false;
  return true;
}

bool write_seed(const std::string& dir, const std::string& name,
                const std::vector<ScriptedKey>& keys) {
  const auto bytes = game_input::encode(keys);
  if (!bytes) return std::fprintf(stderr, "%s: a key outside the table\n", name.c_str()), false;
  if (!same(game_input::decode(bytes->data(), bytes->size()), keys))
    return std::fprintf(stderr, "%s: does not decode to its keys\n", name.c_str()), false;
  if (bytes->size() > 4096)
    return std::fprintf(stderr, "%s: %zu bytes, over 4096\n", name.c_str(), bytes->size()), false;

  const std::string want = replay::to_json(replay::run(keys));
  const auto run = game_input::play_checked(keys, 1000000);
  if (run.violation)
    return std::fprintf(stderr, "%s: %s\n", name.c_str(), run.violation->c_str()), false;
  if (replay::to_json(run.result) != want)
    return std::fprintf(stderr, "%s: the checked replay ends elsewhere\n", name.c_str()), false;

  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->data()),
            static_cast<std::streamsize>(bytes->size()));
  std::printf("%-12s %5zu bytes %6lld ticks  level %d  dlin %3d  end %s\n", name.c_str(),
              bytes->size(), run.ticks, run.max_level, run.max_dlin, run.end.c_str());
  return static_cast<bool>(out);
}

// Prints a fuzzer input (a finding, a seed) as a key script, and what the checker says of it.
int print_input(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const auto keys = game_input::decode(bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
  std::fputs(game_input::to_script(keys).c_str(), stdout);
  const auto run = game_input::play_checked(keys, 20000);
  std::fprintf(stderr, "%lld ticks, end %s%s%s\n", run.ticks, run.end.c_str(),
               run.violation ? ": " : "", run.violation ? run.violation->c_str() : "");
  return run.violation ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--print") return print_input(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_game_seeds DIR | make_game_seeds --print INPUT\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct Seed {
    const char* name;
    std::vector<ScriptedKey> keys;
  };
  const std::vector<Seed> seeds = {
      {"escape", parse("0 a 3 3 right\n3000 esc\n")},
      {"ctrl_c", parse("0 a 3 3 right\n3000 ctrl-c\n")},
      {"ext_escape", parse("0 a 3 3 right\n3000 ext:27\n")},
      // A 0 code in play: the tick waits for the next code, which is the up arrow's 0 again.
      {"zero_code", parse("0 a 3 3 right\n800 code:0\n1500 up\n2500 right\n4000 esc\n")},
      // Straight into the frame, a key for the crash wait, the level again, out.
      {"crash", parse("0 a 1 1 right\n20000 z\n21000 right\n23000 esc\n")},
      // Four crashes, the game-over box, a new game.
      {"game_over", parse("0 a 5 9 right\n"
                          "10000 z right\n20000 z right\n30000 z right\n40000 z\n"
                          "41000 a\n42000 a\n43000 3 3 right\n45000 esc\n")},
      // Left in the first tick runs over the start cells; turns every few ticks at speed 5.
      {"turns", parse("0 a 3 5 right left\n1000 up\n1300 right\n1700 down\n2000 left\n"
                      "2300 up\n2700 right\n3100 down\n3400 down\n3700 left\n5000 esc\n")},
      {"level", piloted("0 a 1 9 right\n",
                        [](const game::State& s, long) { return s.lev == 2 && s.krab < 12; })},
      {"growth", piloted("0 a 9 9 right\n",
                         [](const game::State& s, long ticks) { return ticks > 2500 || s.lev > 2; })},
  };
  bool ok = true;
  for (const auto& seed : seeds) ok = write_seed(dir, seed.name, seed.keys) && ok;
  return ok ? 0 : 1;
}
