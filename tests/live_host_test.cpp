// The live core's own rules, on fake parts and a fake clock: nothing here sleeps or asserts how
// long anything took. The last test plays a whole game live and replays its recording.
#include "platform/live/live_host.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "platform/console.h"
#include "platform/live/calm.h"
#include "platform/live/recording.h"
#include "platform/script/key_script.h"
#include "platform/script/recording_text.h"
#include "replay/replay.h"

namespace {

using platform::Key;
using platform::KeyQueue;
using platform::live::LiveHost;

constexpr std::uint64_t kMs = 1'000'000;
constexpr Key kEsc{27, false};
constexpr Key kUp{72, true};

Key plain(char c) {
  return {static_cast<std::uint8_t>(c), false};
}

// Time moves only when something sleeps; every sleep wakes `overshoot` late, as on a kernel.
struct FakeClock final : platform::live::ClockSource {
  std::uint64_t now_ns() override { return now; }
  void sleep_until_ns(std::uint64_t deadline) override {
    now = std::max(now, deadline + overshoot);
  }
  double rate() const override { return speed; }
  std::uint64_t now = 1'000'000 * kMs;
  std::uint64_t overshoot = 0;
  double speed = 1;
};

// Keys that arrive at set moments; waiting moves the clock to the next arrival or the deadline.
struct FakeKeys final : platform::live::KeySource {
  explicit FakeKeys(FakeClock& c) : clock(c) {}
  void type(std::uint64_t at_ns, Key key) { arrivals.push_back({at_ns, key}); }
  void take(std::uint64_t, std::vector<Key>& out) override {
    ++takes;
    while (next < arrivals.size() && arrivals[next].first <= clock.now)
      out.push_back(arrivals[next++].second);
  }
  void wait(std::uint64_t deadline) override {
    ++waits;
    if (during_wait) during_wait();
    // Keys already there wait to be taken; the wait lasts to the deadline or a new arrival.
    std::uint64_t until = deadline;
    for (std::size_t i = next; i < arrivals.size(); ++i)
      if (arrivals[i].first > clock.now) {
        until = std::min(until, arrivals[i].first);
        break;
      }
    if (until == platform::live::kNoDeadline) return;  // nothing will ever come
    clock.sleep_until_ns(until);
  }
  bool more_to_come() const override { return next < arrivals.size(); }

  FakeClock& clock;
  std::function<void()> during_wait;  // something the page does while the game sleeps
  std::vector<std::pair<std::uint64_t, Key>> arrivals;
  std::size_t next = 0;
  int takes = 0;
  int waits = 0;
};

// A display that holds (a terminal too small) from a set moment, for a set while.
struct FakeDisplay final : platform::live::Display {
  explicit FakeDisplay(FakeClock& c) : clock(c) {}
  void present(const platform::ScreenView& view) override {
    ++presents;
    seen += static_cast<char>(view.cells.char_at(0, 0));
  }
  bool held() override { return hold_ns != 0 && clock.now >= hold_from; }
  void wait_while_held() override {
    clock.now += hold_ns;
    hold_ns = 0;
  }
  FakeClock& clock;
  std::uint64_t hold_from = 0;
  std::uint64_t hold_ns = 0;
  int presents = 0;
  std::string seen;  // the top left character of each view presented
};

constexpr std::uint16_t kCut = 0xFFFF;  // a cut, among the fake speaker's changes

struct FakeSpeaker final : platform::live::SpeakerSink {
  void change(std::uint64_t t, std::uint16_t hz) override { changes.push_back({t, hz}); }
  bool cut(std::uint64_t t) override {
    if (cuts) changes.push_back({t, kCut});
    return cuts;
  }
  std::vector<std::pair<std::uint64_t, std::uint16_t>> changes;
  bool cuts = true;
};

struct FakeRecorder final : platform::live::KeyRecorder {
  void keys(std::uint64_t clock_ms, std::span<const Key> keys,
            const screen::Buffer& shown) override {
    batches.push_back({clock_ms, std::vector<Key>(keys.begin(), keys.end())});
    screens.push_back(shown);
  }
  std::vector<std::pair<std::uint64_t, std::vector<Key>>> batches;
  std::vector<screen::Buffer> screens;  // as each batch was taken
};

struct Rig {
  FakeClock clock;
  FakeKeys keys{clock};
  FakeDisplay display{clock};
  FakeSpeaker speaker;
  FakeRecorder recorder;
  std::uint64_t t0 = clock.now;
  LiveHost host{{.display = display,
                 .keys = keys,
                 .clock = clock,
                 .speaker = &speaker,
                 .recorder = &recorder,
                 .start_seconds = 100}};
};

TEST(LiveHost, DelaysAddTheirLengthAndSleepToAbsoluteDeadlines) {
  Rig r;
  KeyQueue queue;
  r.clock.overshoot = 60'000;  // never adds up: each deadline is absolute
  for (int i = 0; i < 1000; ++i) {
    r.host.delay_ms(static_cast<std::uint16_t>(1 + i % 5));
    r.host.poll_keys(queue);
  }
  EXPECT_EQ(r.host.clock_ms(), 3000u);
  EXPECT_EQ(r.clock.now, r.t0 + 3000 * kMs + 60'000);

  // Work between delays is caught up; a standstill longer than the stall limit is not rushed
  // through: the clock goes on from now.
  r.clock.now += 15 * kMs;
  r.host.delay_ms(20);
  r.host.poll_keys(queue);
  EXPECT_EQ(r.clock.now, r.t0 + 3020 * kMs + 60'000);
  r.clock.now += LiveHost::kStallNs + 10 * kMs;
  const std::uint64_t stalled = r.clock.now;
  r.host.delay_ms(5);
  r.host.poll_keys(queue);
  EXPECT_EQ(r.host.clock_ms(), 3025u);
  EXPECT_EQ(r.clock.now, stalled + 5 * kMs + 60'000);

  // On a clock 16 times as fast as real time (a demo at speed 16) the limit is 16 times as long
  // in it: a wake 2 ms of real time late is caught up, not a stall.
  r.clock.overshoot = 0;
  r.clock.speed = 16;
  const std::uint64_t due = stalled + 10 * kMs;  // the next delay's deadline
  r.clock.now += 32 * kMs;
  r.host.delay_ms(5);
  r.host.delay_ms(40);
  r.host.poll_keys(queue);
  EXPECT_EQ(r.clock.now, due + 40 * kMs);
}

// A tick as the game plays it: a look at the keys, the new head drawn, the click (sound, 5 ms,
// nosound), the pause. It sleeps once, before the next look at the keys; the click's end goes
// to the speaker ahead of its time, stamped where the clock puts it.
TEST(LiveHost, ATickSleepsOnceAndItsClickEndIsStampedAhead) {
  Rig r;
  KeyQueue queue;
  screen::Buffer cells{};
  const auto tick = [&](std::uint8_t head) {
    r.host.present({.cells = cells});  // kbhit
    r.host.poll_keys(queue);
    cells.set(head, 1, 'O', 0x0A);
    r.host.sound(100);
    r.host.present({.cells = cells});  // the delay's present: the new head is drawn
    r.host.delay_ms(5);
    r.host.nosound();
    r.host.present({.cells = cells});  // the same screen again: no sleep for it
    r.host.delay_ms(29);
  };
  tick(1);
  const int waits = r.keys.waits;
  const std::uint64_t t1 = r.clock.now;
  EXPECT_EQ(t1, r.t0) << "nothing has slept yet";
  for (std::uint8_t head = 2; head < 12; ++head) tick(head);
  EXPECT_EQ(r.keys.waits - waits, 10) << "one sleep a tick";
  EXPECT_EQ(r.clock.now, r.t0 + 10 * 34 * kMs) << "the last pause is still owed";
  EXPECT_EQ(r.display.presents, 33);
  ASSERT_EQ(r.speaker.changes.size(), 22u);
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(r.speaker.changes[2 * i], (std::pair{r.t0 + i * 34 * kMs, std::uint16_t{100}}));
    EXPECT_EQ(r.speaker.changes[2 * i + 1],
              (std::pair{r.t0 + (i * 34 + 5) * kMs, std::uint16_t{0}}));
  }
  // A changed screen also waits for its moment.
  cells.set(40, 1, 'X', 0x0C);
  r.host.present({.cells = cells});
  EXPECT_EQ(r.clock.now, r.t0 + 11 * 34 * kMs);
}

TEST(LiveHost, AKeyWaitAddsTheTimeWaitedRoundedUpAndTheNextDelayCountsFromItsEnd) {
  const struct {
    const char* what;
    std::uint64_t arrives_after_ns;
    std::uint64_t want_ms;
  } kCases[] = {
      {"a key a moment after the wait began is one millisecond", 1, 1},
      {"a fraction rounds up", 200'000, 1},
      {"whole milliseconds stay", 7 * kMs, 7},
      {"and a bit more", 7 * kMs + 1, 8},
      {"a long wait", 61'234 * kMs + 5, 61'235},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.host.delay_ms(10);
    KeyQueue queue;
    r.host.poll_keys(queue);
    ASSERT_TRUE(queue.empty());
    const std::uint64_t began = r.clock.now;
    r.keys.type(began + c.arrives_after_ns, kUp);
    ASSERT_TRUE(r.host.wait_key(queue));
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(r.host.clock_ms(), 10 + c.want_ms);
    ASSERT_EQ(r.recorder.batches.size(), 1u);
    EXPECT_EQ(r.recorder.batches[0].first, 10 + c.want_ms);
    // The player's wait is over when the key came, not at the rounded clock.
    r.host.delay_ms(5);
    r.host.poll_keys(queue);
    EXPECT_EQ(r.clock.now, began + c.arrives_after_ns + 5 * kMs);
  }
}

TEST(LiveHost, KeysAreTakenAtTheFirstPollOfEachClockValueAndStampedWithIt) {
  Rig r;
  KeyQueue queue;
  r.keys.type(r.t0 + 1 * kMs, plain('a'));
  r.host.delay_ms(3);
  r.host.poll_keys(queue);  // clock 3: takes 'a'
  r.keys.type(r.clock.now, plain('b'));
  r.host.poll_keys(queue);  // still clock 3: 'b' waits for the next clock value
  EXPECT_EQ(queue.size(), 1u);
  r.host.delay_ms(4);
  r.host.poll_keys(queue);  // clock 7
  EXPECT_EQ(queue.size(), 2u);
  // A flood beyond the queue's room: all of it is recorded, the queue keeps what fits.
  for (int i = 0; i < 20; ++i) r.keys.type(r.clock.now, plain('x'));
  r.host.delay_ms(1);
  r.host.poll_keys(queue);
  EXPECT_EQ(queue.size(), KeyQueue::kCapacity);
  ASSERT_EQ(r.recorder.batches.size(), 3u);
  EXPECT_EQ(r.recorder.batches[0], (std::pair{std::uint64_t{3}, std::vector{plain('a')}}));
  EXPECT_EQ(r.recorder.batches[1], (std::pair{std::uint64_t{7}, std::vector{plain('b')}}));
  EXPECT_EQ(r.recorder.batches[2].first, 8u);
  EXPECT_EQ(r.recorder.batches[2].second.size(), 20u);
}

TEST(LiveHost, AHoldSilencesTheToneAndResumesItWithNoGameTimePassing) {
  Rig r;
  screen::Buffer cells{};
  r.host.present({.cells = cells});
  r.host.sound(440);
  r.host.delay_ms(10);
  r.display.hold_from = r.t0 + 10 * kMs;  // seen by the sleep owed before the next screen
  r.display.hold_ns = 500 * kMs;
  screen::Buffer next{};
  next.set(0, 0, 'A', 0x07);
  r.host.present({.cells = next});
  EXPECT_EQ(r.display.presents, 3) << "the last view comes back after the hold, then the next";
  r.host.delay_ms(10);
  KeyQueue queue;
  r.host.poll_keys(queue);
  EXPECT_EQ(r.host.clock_ms(), 20u);
  EXPECT_EQ(r.clock.now, r.t0 + 520 * kMs);
  const std::vector<std::pair<std::uint64_t, std::uint16_t>> want = {
      {r.t0, 440}, {r.t0 + 10 * kMs, 0}, {r.t0 + 510 * kMs, 440}};
  EXPECT_EQ(r.speaker.changes, want);
  EXPECT_EQ(r.host.seconds(), 100);
}

// The game draws into one buffer, as the console does, so its next screen is there while the
// delay before it still owes its sleep. Until that screen's moment the one before stays on view:
// on the display, after a hold too, and as shown() tells the page, which reads it while the game
// sleeps (paused there, or fast-forwarded to a moment inside the delay).
TEST(LiveHost, WhileADelayOwesItsSleepTheScreenBeforeStaysOnView) {
  Rig r;
  screen::Buffer cells{};
  cells.set(0, 0, 'a', 0x07);
  r.host.present({.cells = cells});
  r.host.delay_ms(100);
  cells.set(0, 0, 'b', 0x07);  // due at 100
  std::string on_view;
  r.keys.during_wait = [&] { on_view += static_cast<char>(r.host.shown()->cells.char_at(0, 0)); };
  r.display.hold_from = r.t0 + 50 * kMs;
  r.display.hold_ns = 500 * kMs;
  r.host.present({.cells = cells});
  EXPECT_EQ(on_view, "a");
  EXPECT_EQ(r.display.seen, "aab") << "the screen before comes back after the hold";
  EXPECT_EQ(r.clock.now, r.t0 + 600 * kMs);
  EXPECT_EQ(r.host.shown()->cells.char_at(0, 0), 'b');
}

// The start jingle, stamped ahead in one go (nothing is drawn between its notes); a hold begins
// 300 ms in, during the sleep owed to it. A speaker that can take changes back is cut there and
// given the rest again after the hold, shifted by its length; one that cannot plays it out.
TEST(LiveHost, AHoldInTheMiddleOfChangesStampedAheadPutsTheirRestAfterIt) {
  for (const bool cuts : {true, false}) {
    SCOPED_TRACE(cuts ? "a speaker that cuts" : "a speaker that cannot");
    Rig r;
    r.speaker.cuts = cuts;
    for (const std::uint16_t hz : {264, 336, 394, 528}) {
      r.host.sound(hz);
      r.host.delay_ms(200);
    }
    r.host.nosound();
    r.keys.type(r.t0 + 300 * kMs, kUp);  // the sleep wakes for it, and sees the hold
    r.display.hold_from = r.t0 + 300 * kMs;
    r.display.hold_ns = 1000 * kMs;
    KeyQueue queue;
    r.host.poll_keys(queue);
    EXPECT_EQ(r.clock.now, r.t0 + 1800 * kMs);
    EXPECT_EQ(r.recorder.batches.size(), 1u);
    EXPECT_EQ(r.host.clock_ms(), 800u);
    using Changes = std::vector<std::pair<std::uint64_t, std::uint16_t>>;
    const std::uint64_t t = r.t0;
    const Changes stamped = {{t, 264},
                             {t + 200 * kMs, 336},
                             {t + 400 * kMs, 394},
                             {t + 600 * kMs, 528},
                             {t + 800 * kMs, 0}};
    Changes want = stamped;
    if (cuts) {
      const Changes after = {{t + 300 * kMs, kCut},
                             {t + 1300 * kMs, 336},
                             {t + 1400 * kMs, 394},
                             {t + 1600 * kMs, 528},
                             {t + 1800 * kMs, 0}};
      want.insert(want.end(), after.begin(), after.end());
    }
    EXPECT_EQ(r.speaker.changes, want);
  }
}

TEST(LiveHost, TonesTheOldSpeakerCouldNotSoundChangeNothing) {
  Rig r;
  r.host.sound(500);
  r.host.sound(18);  // inaudible: the tone goes on
  r.host.sound(0);
  r.host.delay_ms(1);
  r.host.sound(19);
  r.host.nosound();
  const std::vector<std::pair<std::uint64_t, std::uint16_t>> want = {
      {r.t0, 500}, {r.t0 + kMs, 19}, {r.t0 + kMs, 0}};
  EXPECT_EQ(r.speaker.changes, want);
}

TEST(LiveHost, SecondsAreTheStartSecondPlusTheClockWrappingAt32Bits) {
  FakeClock clock;
  FakeKeys keys{clock};
  FakeDisplay display{clock};
  LiveHost host({.display = display, .keys = keys, .clock = clock, .start_seconds = 0xFFFFFFFFu});
  EXPECT_EQ(host.seconds(), -1);
  host.delay_ms(999);
  EXPECT_EQ(host.seconds(), -1);
  host.delay_ms(1);
  EXPECT_EQ(host.seconds(), 0);
}

TEST(LiveHost, ADemoPlaysItsScriptAtItsClockAndTheKeyboardOnlyEndsIt) {
  Rig r;
  std::istringstream text("0 x\n250 5 9\n");
  std::vector<platform::script::ScriptedKey> script;
  std::string error;
  ASSERT_TRUE(platform::script::parse_key_script(text, script, error)) << error;
  platform::live::ScriptKeys demo(std::move(script), r.keys);
  LiveHost host({.display = r.display, .keys = demo, .clock = r.clock});
  KeyQueue queue;
  r.keys.type(r.t0 + 5 * kMs, plain('q'));  // typed on the keyboard: ignored
  host.poll_keys(queue);
  EXPECT_EQ(queue.size(), 1u);
  queue.take_code();
  ASSERT_TRUE(host.wait_key(queue));  // jumps to the script's next clock value
  EXPECT_EQ(host.clock_ms(), 250u);
  EXPECT_EQ(r.clock.now, r.t0 + 250 * kMs);
  EXPECT_EQ(queue.size(), 2u);
  queue.take_code();
  queue.take_code();
  EXPECT_FALSE(host.wait_key(queue)) << "the script has run out";
  r.keys.type(r.clock.now + kMs, kEsc);
  try {
    host.delay_ms(5);
    host.poll_keys(queue);
    FAIL() << "Escape on the keyboard must end the demo";
  } catch (const platform::RunEnded& e) {
    EXPECT_EQ(e.reason, platform::EndReason::kExit);
  }
}

// Play from here: the viewer takes a demo over in the middle of its wait for the script's next
// key. The keys due by the moment of the handover still come, the later ones never; the
// keyboard's key is the game's, stamped with the whole wait; what was typed during the demo is not.
TEST(LiveHost, ADemoTakenOverGoesOnWithTheKeyboardFromThatMoment) {
  Rig r;
  std::vector<platform::script::ScriptedKey> script;
  std::string error;
  ASSERT_TRUE(platform::script::parse_key_script("0 x\n100 a\n5000 z\n", script, error)) << error;
  platform::live::ScriptKeys demo(std::move(script), r.keys);
  LiveHost host({.display = r.display, .keys = demo, .clock = r.clock, .recorder = &r.recorder});
  KeyQueue queue;
  host.poll_keys(queue);
  host.delay_ms(200);  // the script's "a" at 100 comes at the next poll, at 200
  host.poll_keys(queue);
  r.keys.type(r.clock.now + 10 * kMs, plain('q'));  // typed during the demo
  r.keys.during_wait = [&] {
    r.keys.during_wait = nullptr;
    r.clock.now += 300 * kMs;
    demo.hand_over(500);
    r.keys.type(r.clock.now + 400 * kMs, plain('7'));
  };
  ASSERT_TRUE(host.wait_key(queue));  // for the "z" at 5000, until the handover
  EXPECT_EQ(host.clock_ms(), 900u);
  ASSERT_EQ(r.recorder.batches.size(), 3u);
  EXPECT_EQ(r.recorder.batches[1], (std::pair<std::uint64_t, std::vector<Key>>{200, {plain('a')}}));
  EXPECT_EQ(r.recorder.batches[2], (std::pair<std::uint64_t, std::vector<Key>>{900, {plain('7')}}));
  // Escape is the game's key now, not the end of the demo.
  r.keys.type(r.clock.now + kMs, kEsc);
  host.delay_ms(5);
  host.poll_keys(queue);
  EXPECT_EQ(r.recorder.batches.back().second, std::vector<Key>{kEsc});
}

TEST(Recording, TokensNameEveryKeyTheQueueCanHold) {
  for (int code = 0; code < 256; ++code)
    for (const bool extended : {false, true}) {
      const Key key{static_cast<std::uint8_t>(code), extended};
      const auto back = platform::script::key_from_token(platform::script::key_token(key));
      ASSERT_TRUE(back.has_value()) << platform::script::key_token(key);
      EXPECT_EQ(*back, key) << platform::script::key_token(key);
    }
}

TEST(Recording, TheHeaderNamesTheReplayAndTheFileIsNeverWrittenOver) {
  EXPECT_EQ(platform::script::recording_header(1766550000, "game.keys"),
            "# zmyrk-replay --time 1766550000 game.keys");
  EXPECT_EQ(platform::script::recording_header(7, "my game's keys"),
            "# zmyrk-replay --time 7 'my game'\\''s keys'");
  EXPECT_EQ(platform::script::recorded_start_seconds("# zmyrk-replay --time 4294967295 x"),
            4294967295u);
  EXPECT_EQ(platform::script::recorded_start_seconds("# zmyrk-replay --time -1 x"), std::nullopt);
  EXPECT_EQ(platform::script::recorded_start_seconds("0 x"), std::nullopt);
  // When it was played, from the comment lines it begins with; none before that line was made.
  EXPECT_EQ(platform::script::recorded_started_at("# a\n# started at 2026-12-25T13:09:47Z\n0 x"),
            1798204187);
  for (const char* no :
       {"# zmyrk-replay --time 5 x\n# recorded by zmyrk 1.1\n0 space\n",
        "0 space\n# started at 2026-12-25T13:09:47Z\n", "# started at 2026-12-25 13:09:47\n",
        "# started at 2026-12-25T13:09:4xZ\n"})
    EXPECT_EQ(platform::script::recorded_started_at(no), std::nullopt) << no;

  const std::string path = ::testing::TempDir() + "live_host_test.keys";
  std::remove(path.c_str());
  std::string why;
  {
    auto recorder =
        platform::live::FileRecorder::create(path, 42, 1798204187, "zmyrk 9.9 in a test", why);
    ASSERT_NE(recorder, nullptr) << why;
    const std::vector<Key> keys = {plain('5'), kUp, kEsc, plain(' ')};
    recorder->keys(1200, keys, screen::Buffer{});
  }
  EXPECT_EQ(platform::live::FileRecorder::create(path, 42, 0, "zmyrk", why), nullptr);
  EXPECT_NE(why.find("already exists"), std::string::npos) << why;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // 3a8b93be: the CRC-32 of 4000 zero bytes.
  EXPECT_EQ(text.str(), "# zmyrk-replay --time 42 " + path +
                            "\n# recorded by zmyrk 9.9 in a test\n# started at 2026-12-25T13:09:47Z"
                            "\n# screen 3a8b93be\n"
                            "1200 5 up esc space\n");
  std::remove(path.c_str());
}

// A write that fails half way (a full disk; here a file that may not grow past a size) cuts the
// recording where its whole lines end: the part of a line is taken back, "# cut here" follows
// where it fits, the game goes on unrecorded, and what is kept replays up to there.
TEST(Recording, AFullDiskKeepsTheWholeLinesAndSaysWhereTheRecordingStops) {
  const std::string path = ::testing::TempDir() + "live_host_test_cut.keys";
  const std::string start =
      platform::script::recording_start(42, path, "a test", 1798204187) + "\n";
  const std::vector<Key> keys = {kUp};
  const std::string whole =
      start + platform::script::recording_keys(1000, keys, screen::Buffer{}) + "\n";
  const std::string cut = "# cut here: File too large\n";
  const std::string says =
      "the recording stops at 0:41.220: File too large; " + path + " keeps the game up to there";
  for (const bool fits : {true, false}) {
    std::remove(path.c_str());
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlim_t room = whole.size() + (fits ? cut.size() + 3 : cut.size() - 3);
      const rlimit limit{room, room};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::string why;
      auto recorder = platform::live::FileRecorder::create(path, 42, 1798204187, "a test", why);
      if (recorder) {
        recorder->keys(1000, keys, screen::Buffer{});
        recorder->keys(41220, std::vector<Key>(10, kUp), screen::Buffer{});  // past the room left
        recorder->keys(50000, keys, screen::Buffer{});
        recorder->finish();
        why = recorder->failure() + (recorder->kept() ? "" : " (not kept)");
      }
      const bool told =
          ::write(said[1], why.data(), why.size()) == static_cast<ssize_t>(why.size());
      ::_exit(told ? 0 : 1);
    }
    ::close(said[1]);
    std::string failure;
    char buf[512];
    for (ssize_t n; (n = ::read(said[0], buf, sizeof buf)) > 0;) failure.append(buf, n);
    ::close(said[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(failure, says) << fits;
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text, whole + (fits ? cut : "")) << fits;
    platform::script::Recording recording;
    std::string error;
    ASSERT_TRUE(platform::script::parse_recording(text, recording, error)) << error;
    ASSERT_EQ(recording.keys.size(), 1u);
    EXPECT_EQ(recording.keys[0].at_ms, 1000u);
    EXPECT_EQ(recording.marks.size(), 1u);
  }
  std::remove(path.c_str());
}

TEST(Recording, GoesIntoAFifoOrADeviceAndThroughASymbolicLink) {
  namespace fs = std::filesystem;
  const fs::path dir = ::testing::TempDir() + "live_host_test_places";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<Key> keys = {kUp};
  const auto record = [&](const fs::path& path, std::string& why) {
    auto recorder = platform::live::FileRecorder::create(path.string(), 7, 0, "a test", why);
    if (recorder) recorder->keys(300, keys, screen::Buffer{});
    return recorder != nullptr;
  };
  const auto slurp = [](const fs::path& path) {
    std::ifstream in(path);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  std::string why;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return slurp(dir / "fifo"); });
  EXPECT_TRUE(record(dir / "fifo", why)) << why;
  const std::string lines =
      "\n# recorded by a test\n# started at 1970-01-01T00:00:00Z\n# screen 3a8b93be\n300 up\n";
  EXPECT_EQ(reader.get(), "# zmyrk-replay --time 7 " + (dir / "fifo").string() + lines);
  fs::create_symlink("made", dir / "link");
  EXPECT_TRUE(record(dir / "link", why)) << why;
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(slurp(dir / "made"), "# zmyrk-replay --time 7 " + (dir / "link").string() + lines);
  EXPECT_FALSE(record(dir / "link", why)) << "a recording behind a link is kept too";
  EXPECT_NE(why.find("already exists"), std::string::npos) << why;
  EXPECT_FALSE(record("/dev/full", why));
  EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3);  // fifo, link, made
  fs::remove_all(dir);
}

// A whole game live, on fake time, with keys typed at odd moments (sub-millisecond, mid-tick,
// during tunes, a flood): the replay of its recording ends on the very same screen and clock,
// and takes every batch of keys on the very screen the live game took it on.
TEST(LiveHost, AWholeLiveGameReplaysFromItsRecordingToTheSameEnd) {
  Rig r;
  std::uint64_t t = r.t0;
  const auto type = [&](std::uint64_t after_us, Key key) {
    t += after_us * 1000;
    r.keys.type(t, key);
  };
  type(300'000, plain('x'));
  type(1'234'567, plain('7'));
  type(999, plain('a'));  // refused with a beep
  type(450'001, plain('9'));
  type(900'000, kUp);  // the level's start gate
  for (int i = 0; i < 40; ++i) type(37'000 + 1'111 * i, i % 2 == 0 ? kUp : Key{77, true});
  for (int i = 0; i < 25; ++i) type(3, plain('z'));  // a flood: most is dropped
  type(300'000, Key{80, true});
  type(200'000, kEsc);

  platform::Console live(r.host);
  try {
    game::run(live);
  } catch (const platform::RunEnded&) {
  }
  std::vector<platform::script::ScriptedKey> script;
  std::vector<platform::script::ScreenMark> marks;
  for (std::size_t b = 0; b < r.recorder.batches.size(); ++b) {
    const auto& [clock_ms, keys] = r.recorder.batches[b];
    marks.push_back({script.size(), platform::script::screen_crc(r.recorder.screens[b]),
                     static_cast<int>(b + 1)});
    for (const Key& key : keys) script.push_back({clock_ms, key});
  }
  ASSERT_GT(script.size(), 50u) << "the game took too few keys to prove anything";
  const auto replayed = replay::run(std::move(script), 100, std::move(marks));
  EXPECT_EQ(replayed.end, "exit") << "Escape in play ends both";
  EXPECT_EQ(replayed.host->screen_check().divergence(), std::nullopt);
  EXPECT_EQ(replayed.host->clock_ms(), r.host.clock_ms());
  EXPECT_EQ(replayed.console->cells().bytes, live.cells().bytes);
}

// What a display was shown of the top left cell's colour, and when.
struct Colours final : platform::live::Display {
  explicit Colours(FakeClock& c) : clock(c) {}
  void present(const platform::ScreenView& view) override {
    shown.push_back({clock.now, view.cells.attr_at(0, 0)});
  }
  FakeClock& clock;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> shown;
};

// Blue, green 5 ms later and red 5 ms after that, in the top left cell.
void flash(platform::Console& con) {
  for (const int background : {1, 2, 4}) {
    con.textbackground(background);
    con.gotoxy(1, 1);
    con.cprintf("x");
    if (background != 4) con.delay(5);
  }
}

// The calm screen live: a colour held back is presented when it comes due, also while the game
// sleeps in a key wait; the game's own keys and screen go through untouched.
TEST(LiveCalm, AHeldColourIsShownOnTimeWhileTheGameWaitsForAKey) {
  FakeClock clock;
  FakeKeys keys(clock);
  Colours display(clock);
  const std::uint64_t t0 = clock.now;
  keys.type(t0 + 2000 * kMs, plain('k'));
  platform::live::CalmFront calm(display, keys, clock);
  LiveHost host({.display = calm, .keys = calm, .clock = clock});
  platform::Console con(host);
  flash(con);
  EXPECT_EQ(con.getch(), 'k');
  // Red reached the display 334 ms after green, during the key wait; the key came on time.
  EXPECT_EQ(display.shown.back().second, 0x47);
  const auto first = [&](std::uint8_t attr) {
    return std::find_if(display.shown.begin(), display.shown.end(),
                        [attr](const auto& s) { return s.second == attr; });
  };
  ASSERT_NE(first(0x27), display.shown.end());
  EXPECT_EQ(first(0x47)->first - first(0x27)->first, platform::live::kCalmHoldMs * kMs);
  EXPECT_EQ(clock.now, t0 + 2000 * kMs);
  EXPECT_EQ(con.cells().attr_at(0, 0), 0x47);  // the game's own buffer, as ever
}

// A demo that plays out while a colour is held: settled, the display is left on the game's last
// screen, the colour shown once it is due (not at once: that would be a fast change).
TEST(LiveCalm, ARunEndedOnAHeldColourSettlesOnTheGamesLastScreen) {
  FakeClock clock;
  FakeKeys keys(clock);  // no key: the first key wait ends the run
  Colours display(clock);
  platform::live::CalmFront calm(display, keys, clock);
  LiveHost host({.display = calm, .keys = calm, .clock = clock});
  platform::Console con(host);
  flash(con);
  EXPECT_THROW(con.getch(), platform::RunEnded);
  ASSERT_EQ(display.shown.back().second, 0x27);  // red held
  const std::uint64_t green = std::find_if(display.shown.begin(), display.shown.end(), [](auto s) {
                                return s.second == 0x27;
                              })->first;
  calm.settle();
  EXPECT_EQ(display.shown.back(),
            std::make_pair(green + platform::live::kCalmHoldMs * kMs, std::uint8_t{0x47}));
  const std::size_t shown = display.shown.size();
  calm.settle();  // nothing left to show
  EXPECT_EQ(display.shown.size(), shown);
}

}  // namespace
