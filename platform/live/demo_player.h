// A demo's player for the native front ends (the terminal, the window): a key script played
// live, which the viewer pauses, seeks, speeds up or slows down and takes over, with a bar on
// the strip's player line (strip.h) saying where it stands.
//
// The player's keys are kPlayerKeys' (platform/own_keys.h), read from the front end's keyboard
// while the demo plays and acted on through the own keys' table (own_key_actions.h): Space
// pauses and plays, Left and Right seek 5 s, Page Up and Page Down 1 min, Home and End go to
// the start and the end, + and - double and halve the speed (kSlowest to kFastest), Enter plays
// on from here as the viewer's own game. Escape and Ctrl+C end the demo (ScriptKeys), every
// other key is ignored.
//
// Its mechanisms are the page's (platform/web's PageClock): the game's clock runs `rate` times
// as fast as real time (0 while paused; the speaker is hushed and sounded again); a seek on
// fast-forwards the run to its moment, every wait returning at once with the clock at its
// deadline, nothing drawn or sounded, until a deadline lies past the moment, where the screen of
// the moment is drawn and the clock goes on at the viewer's pace; a seek back ends the run
// (RunEnded kHangup) and plays the demo again from its start, fast-forwarded. Runs are the same
// function of the same keys, so a paused or sought demo shows the screens of its replay and
// takes the script's keys at their clock values: its screen lines hold.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/live/live_host.h"
#include "platform/live/own_key_actions.h"
#include "platform/live/parts.h"
#include "platform/live/recording.h"
#include "platform/live/strip.h"
#include "platform/script/key_script.h"
#include "platform/script/screen_check.h"

namespace platform::live {

inline constexpr double kSlowest = 0.25;
inline constexpr double kFastest = 16;

// "M:SS.mmm" (also "SS", "M:SS", "H:MM:SS", each with or without ".m".."mmm") as milliseconds;
// nothing for anything else (a sign, a field of more than two digits after the first, 60 or
// more seconds or minutes after a colon).
std::optional<std::uint64_t> parse_moment(std::string_view text);
// A speed from kSlowest to kFastest, written as digits with or without a fraction ("2", "0.5");
// nothing for anything else.
std::optional<double> parse_speed(std::string_view text);
// A moment as the bar shows it: "M:SS".
std::string moment_text(std::uint64_t ms);
// What the player bar says: where the demo stands and how long it is, its speed, its keys.
std::string player_bar(bool paused, std::uint64_t at_ms, std::uint64_t length_ms, double rate);

struct DemoOptions {
  std::vector<script::ScriptedKey> keys = {};
  std::vector<script::ScreenMark> marks = {};  // checked as each run plays
  std::uint32_t start_seconds = 0;
  std::uint64_t length_ms = 0;  // the clock where the demo's replay ends
  double rate = 1;              // kSlowest to kFastest
  // Opens paused at this moment of its clock (Space plays on); from its start when unset.
  std::optional<std::uint64_t> paused_at_ms;
};

// What the player plays on: the front end's own parts, and what becomes of a game taken over.
struct DemoParts {
  Display& display;
  KeySource& keyboard;
  SpeakerSink* speaker = nullptr;
  Strip* strip = nullptr;  // its player line shows the bar; null: no bar
  // Called once, when the viewer takes the demo over: the recorder of the viewer's game (the
  // kept game, --record), or null. It is told the run's keys so far at once and where the viewer
  // took over (KeyRecorder::taken_over), then every batch.
  std::function<KeyRecorder*()> play_on = {};
};

class DemoPlayer final : public ClockSource, private OwnKeyTarget {
 public:
  DemoPlayer(DemoOptions options, DemoParts parts);

  // Plays the demo with `game` (the whole game on a console), a run after each seek back, to
  // the end of the last run, and says how that ended.
  EndReason play(const std::function<EndReason(Console&)>& game);

  // After play: the last run's game clock, whether the keyboard ended the demo (Escape, Ctrl+C),
  // whether the viewer took it over.
  std::uint64_t clock_ms() const { return clock_ms_; }
  bool stopped() const { return stopped_; }
  bool played_on() const { return played_on_; }
  // The last run's screen lines as checked (none once the viewer took over).
  script::ScreenCheck* check() { return check_ ? &check_->check() : nullptr; }
  // Tells `recorder` every batch of keys of the last run before any take-over (for --record of
  // a demo played to its end).
  void tell(KeyRecorder& recorder) const;

  // The clock source of the runs: real time at the player's pace.
  std::uint64_t now_ns() override;
  void sleep_until_ns(std::uint64_t deadline_ns) override;
  double rate() const override { return rate_ > 0 ? rate_ : 1; }

  // Where the demo stands, in milliseconds of its clock (0 before the first run).
  std::uint64_t position();

 private:
  // The front end's display, drawing nothing while the run fast-forwards.
  class PlayerDisplay final : public Display {
   public:
    explicit PlayerDisplay(DemoPlayer& player) : player_(player) {}
    void present(const ScreenView& view) override;
    bool held() override;
    void wait_while_held() override;
    void strip_changed() override { player_.parts_.display.strip_changed(); }
    // Draws the screen of the moment when presents went by undrawn.
    void catch_up();

   private:
    DemoPlayer& player_;
    // The last view presented, drawn or not.
    screen::Buffer cells_{};
    struct {
      int column = 1, row = 1;
      bool visible = true;
    } cursor_;
    bool have_ = false;
    bool behind_ = false;
  };
  // The front end's keyboard under the script (ScriptKeys): the player's keys are taken out
  // and acted on; waits sleep in real time to the player's deadlines.
  class PlayerKeyboard final : public KeySource {
   public:
    explicit PlayerKeyboard(DemoPlayer& player) : player_(player) {}
    void take(std::uint64_t clock_ms, std::vector<Key>& out) override;
    void wait(std::uint64_t deadline_ns) override;

   private:
    DemoPlayer& player_;
    std::vector<Key> read_;
    std::vector<OwnKey> own_;
  };
  // The front end's speaker, its stamps moved to real time; silent while fast or paused.
  class PlayerSpeaker final : public SpeakerSink {
   public:
    explicit PlayerSpeaker(DemoPlayer& player) : player_(player) {}
    void change(std::uint64_t t_ns, std::uint16_t hz) override;
    bool cut(std::uint64_t t_ns) override;
    // The pace is about to change: what was sent for later is taken back, the speaker hushed.
    void hush();
    // The pace has changed (or the fast-forward has arrived): what sounds now and the changes
    // still to come, sent again at the new pace.
    void resume();

   private:
    void forget_past(std::uint64_t now_ns);
    DemoPlayer& player_;
    std::uint16_t sounding_ = 0;  // the latest change in the past
    struct Change {
      std::uint64_t t_ns;
      std::uint16_t hz;
    };
    std::vector<Change> to_come_;
  };
  // Every run's keys: kept (for a take-over's recording), checked against the screen lines,
  // and once the viewer has taken over, told to the viewer's recorder.
  class PlayerRecorder final : public KeyRecorder {
   public:
    explicit PlayerRecorder(DemoPlayer& player) : player_(player) {}
    void keys(std::uint64_t clock_ms, std::span<const Key> keys,
              const screen::Buffer& shown) override;

   private:
    DemoPlayer& player_;
  };
  struct Batch {
    std::uint64_t clock_ms;
    std::vector<Key> keys;
    screen::Buffer shown;
  };

  // OwnKeyTarget: the player's keys.
  void toggle_pause() override;
  void seek_by(std::int64_t ms) override;
  void seek_to_end(bool end) override;
  void change_speed(bool faster) override;
  void play_on() override;

  void seek_to(std::uint64_t ms);
  // The clock goes on at `rate` from now (0: stands still).
  void set_pace(double rate);
  // The fast-forward has reached its moment: the clock goes on from there at the viewer's pace.
  void arrive();
  bool fast() const { return fast_until_.has_value(); }
  std::uint64_t real_ns_of(std::uint64_t clock_ns) const;
  // The bar as it stands now, drawn again when its text changed.
  void show_bar();
  // Real time at which the bar's clock next turns a second, for a wait to end there.
  std::uint64_t next_bar_change_ns();

  DemoOptions options_;
  DemoParts parts_;
  PlayerDisplay display_{*this};
  PlayerKeyboard keyboard_{*this};
  PlayerSpeaker speaker_{*this};
  PlayerRecorder recorder_{*this};

  // The clock: while fast, fast_now_ until fast_until_; else base_ns_ at real base_real_ns_,
  // going on `rate_` times as fast as real time.
  std::optional<std::uint64_t> fast_until_;
  std::uint64_t fast_now_ = 0;
  std::uint64_t base_ns_ = 0;
  std::uint64_t base_real_ns_ = 0;
  double rate_ = 1;
  double speed_ = 1;  // the rate while playing
  bool paused_ = false;
  std::uint64_t sleeping_until_ = kNoDeadline;  // the deadline of the wait under way

  std::optional<std::uint64_t> restart_at_;  // a seek back: the next run's moment
  std::optional<std::uint64_t> target_ms_;   // the moment a fast-forward goes to
  LiveHost* host_ = nullptr;                 // the run under way
  ScriptKeys* script_ = nullptr;
  std::optional<DemoCheck> check_;
  std::vector<Batch> batches_;
  KeyRecorder* viewer_ = nullptr;  // the viewer's recorder, once taken over
  bool played_on_ = false;
  bool stopped_ = false;
  std::uint64_t clock_ms_ = 0;
  std::string bar_;  // the bar's text as last set
  struct BarShows {  // what the bar's text was made from
    std::uint64_t second = ~std::uint64_t{0};
    bool paused = false;
    double speed = 0;
    bool operator==(const BarShows&) const = default;
  };
  BarShows bar_shows_;
};

}  // namespace platform::live
