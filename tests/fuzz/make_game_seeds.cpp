// Writes the game fuzzer's seed corpus: real games, each encoded as fuzzer input.
//   make_game_seeds DIR              writes the seeds into DIR
//   make_game_seeds --print INPUT    prints a fuzzer input as a key script and checks it
// Short games are written as key scripts; longer ones are played by the steering policy of
// test_support/steer.h, their keys recorded with their arrival times. Every seed is checked before
// it is written: it decodes to the same keys, replays to the same end screen, and breaks no
// invariant.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/steer.h"
#include "tests/fuzz/game_input.h"

namespace {

using platform::script::ScriptedKey;

std::vector<ScriptedKey> parse(const std::string& script) {
  std::istringstream in(script);
  std::vector<ScriptedKey> keys;
  std::string error;
  if (!platform::script::parse_key_script(in, keys, error)) {
    std::fprintf(stderr, "bad script: %s\n", error.c_str());
    std::exit(1);
  }
  return keys;
}

// Plays from the start given (the script's first keys, or a level start), steered by the
// policy, and returns the input with every key the game took at its arrival time. Key waits get
// a '9' and a right arrow: a digit for a prompt, an extended key for the start gate. The game is
// left with Escape once done() says so.
game_input::Input piloted(const game_input::Start& start, const std::string& script,
                          const std::function<bool(const game::State&, long)>& done) {
  game_input::Input in{start, parse(script)};
  auto result = replay::prepare(in.keys);
  platform::script::ScriptHost& host = *result.host;
  const auto feed = [&](platform::Key key) {
    const std::uint64_t last = in.keys.empty() ? 0 : in.keys.back().at_ms;
    in.keys.push_back({std::max(host.clock_ms(), last), key});
    host.feed(key);
  };
  host.on_starve = [&] {
    feed({'9', false});
    feed(test_support::steer::key_for(4));
    return true;
  };
  test_support::steer::Pilot pilot;
  long ticks = 0;
  bool leaving = false;
  game_input::play(result, start, [&](const game::State& s, platform::Console& con) {
    ++ticks;
    if (leaving) return;
    if (done(s, ticks) || ticks > 20000) {
      feed({27, false});
      leaving = true;
      return;
    }
    const int nap = pilot.choose(s, con.cells());
    if (nap != s.newnap) feed(test_support::steer::key_for(nap));
  });
  return in;
}

game_input::Input scripted(const std::string& script) {
  return {{}, parse(script)};
}

bool same(const game_input::Input& a, const game_input::Input& b) {
  if (a.start.level != b.start.level || a.start.koeff != b.start.koeff ||
      a.start.speed != b.start.speed || a.start.seed != b.start.seed ||
      a.keys.size() != b.keys.size())
    return false;
  for (std::size_t i = 0; i < a.keys.size(); ++i)
    if (a.keys[i].at_ms != b.keys[i].at_ms || a.keys[i].key != b.keys[i].key) return false;
  return true;
}

// The end screen of a plain run of the input, without the checker.
std::string end_screen(const game_input::Input& in) {
  auto result = replay::prepare(in.keys);
  game_input::play(result, in.start, {});
  return replay::to_json(result);
}

bool write_seed(const std::string& dir, const std::string& name, const game_input::Input& in) {
  const auto bytes = game_input::encode_input(in);
  if (!bytes) return std::fprintf(stderr, "%s: a key outside the table\n", name.c_str()), false;
  if (!same(game_input::decode_input(bytes->data(), bytes->size()), in))
    return std::fprintf(stderr, "%s: does not decode to its keys\n", name.c_str()), false;
  if (bytes->size() > 4096)
    return std::fprintf(stderr, "%s: %zu bytes, over 4096\n", name.c_str(), bytes->size()), false;

  const auto run = game_input::play_checked(in, 1000000);
  if (run.violation)
    return std::fprintf(stderr, "%s: %s\n", name.c_str(), run.violation->c_str()), false;
  if (replay::to_json(run.result) != end_screen(in))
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
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  const auto in = game_input::decode_input(bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
  if (in.start.level)
    std::printf("# from the start gate of level %d, difficulty %d, speed %d, seed %u\n",
                in.start.level, in.start.koeff, in.start.speed, unsigned{in.start.seed});
  std::fputs(game_input::to_script(in.keys).c_str(), stdout);
  const auto run = game_input::play_checked(in, 20000);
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
    std::string name;
    game_input::Input input;
  };
  std::vector<Seed> seeds = {
      {"escape", scripted("0 a 3 3 right\n3000 esc\n")},
      {"ctrl_c", scripted("0 a 3 3 right\n3000 ctrl-c\n")},
      {"ext_escape", scripted("0 a 3 3 right\n3000 ext:27\n")},
      // A 0 code in play: the tick waits for the next code, which is the up arrow's 0 again.
      {"zero_code", scripted("0 a 3 3 right\n800 code:0\n1500 up\n2500 right\n4000 esc\n")},
      // Straight into the frame, a key for the crash wait, the level again, out.
      {"crash", scripted("0 a 1 1 right\n20000 z\n21000 right\n23000 esc\n")},
      // Four crashes, the game-over box, a new game.
      {"game_over", scripted("0 a 5 9 right\n"
                             "10000 z right\n20000 z right\n30000 z right\n40000 z\n"
                             "41000 a\n42000 a\n43000 3 3 right\n45000 esc\n")},
      // Left in the first tick runs over the start cells; turns every few ticks at speed 5.
      {"turns", scripted("0 a 3 5 right left\n1000 up\n1300 right\n1700 down\n2000 left\n"
                         "2300 up\n2700 right\n3100 down\n3400 down\n3700 left\n5000 esc\n")},
      {"level", piloted({}, "0 a 1 9 right\n",
                        [](const game::State& s, long) { return s.lev == 2 && s.krab < 12; })},
      {"growth",
       piloted({}, "0 a 9 9 right\n",
               [](const game::State& s, long ticks) { return ticks > 2500 || s.lev > 2; })},
  };
  // Each later level from its start gate, played until a few crabs are eaten or it is cleared.
  for (int level = 2; level <= 9; ++level) {
    const game_input::Start start{level, 1 + (level * 4) % 9, 9, static_cast<std::uint16_t>(level)};
    seeds.push_back({"level_" + std::to_string(level),
                     piloted(start, "0 right\n", [=](const game::State& s, long ticks) {
                       return ticks > 1500 || s.krab < 2 * level + 8 - 6 || s.lev > level;
                     })});
  }
  bool ok = true;
  for (const auto& seed : seeds) ok = write_seed(dir, seed.name, seed.input) && ok;
  return ok ? 0 : 1;
}
