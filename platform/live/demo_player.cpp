#include "platform/live/demo_player.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform::live {
namespace {

std::uint64_t real_now() {
  return monotonic_clock().now_ns();
}

// The digits of `field` as a number, or nothing when it is empty, longer than `most` or not all
// digits.
std::optional<std::uint64_t> digits(std::string_view field, std::size_t most) {
  if (field.empty() || field.size() > most) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// To the thousandth, with a point as --speed reads it, in no locale's own way (%g writes 0,5 in
// a German terminal): 0.25x, 1x, 1.333x.
std::string speed_text(double rate) {
  const long long thousandths = std::llround(rate * 1000);
  std::string text = std::to_string(thousandths / 1000);
  if (const long long part = thousandths % 1000; part != 0) {
    std::string digits = std::to_string(1000 + part).substr(1);
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  return text + "x";
}

}  // namespace

std::optional<std::uint64_t> parse_moment(std::string_view text) {
  std::uint64_t ms = 0;
  if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    const auto value = digits(fraction, 3);
    if (!value) return std::nullopt;
    ms = *value * (fraction.size() == 1 ? 100 : fraction.size() == 2 ? 10 : 1);
    text = text.substr(0, dot);
  }
  std::uint64_t seconds = 0;
  int fields = 0;
  while (true) {
    const std::size_t colon = text.find(':');
    const std::string_view field = text.substr(0, colon);
    // The first field as long as it likes (within reason), every later one under 60.
    const auto value = digits(field, fields == 0 ? 9 : 2);
    if (!value || (fields > 0 && *value >= 60) || ++fields > 3) return std::nullopt;
    seconds = seconds * 60 + *value;
    if (colon == std::string_view::npos) break;
    text = text.substr(colon + 1);
  }
  return seconds * 1000 + ms;
}

std::optional<double> parse_speed(std::string_view text) {
  const std::size_t dot = text.find('.');
  const auto whole = digits(text.substr(0, dot), 2);
  if (!whole) return std::nullopt;
  double speed = static_cast<double>(*whole);
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    const auto value = digits(fraction, 6);
    if (!value) return std::nullopt;
    speed += static_cast<double>(*value) / std::pow(10.0, static_cast<double>(fraction.size()));
  }
  if (speed < kSlowest || speed > kFastest) return std::nullopt;
  return speed;
}

std::string moment_text(std::uint64_t ms) {
  const std::uint64_t s = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                static_cast<unsigned long long>(s % 60));
  return text;
}

std::string player_bar(bool paused, std::uint64_t at_ms, std::uint64_t length_ms, double rate) {
  // In code page 866: \x10 is the right-pointing triangle, \xFE the square, \x1B and \x1A the
  // left and right arrows. 80 columns at most, a long demo at a quarter of its speed too.
  return std::string(paused ? "\xFE " : "\x10 ") + moment_text(at_ms) + "/" +
         moment_text(length_ms) + " " + speed_text(rate) +
         (paused ? "  Space play " : "  Space pause") +
         "  \x1B\x1A PgUp PgDn Home End  +- speed  Enter play on";
}

DemoPlayer::DemoPlayer(DemoOptions options, DemoParts parts)
    : options_(std::move(options)), parts_(std::move(parts)) {
  speed_ = std::clamp(options_.rate, kSlowest, kFastest);
  paused_ = options_.paused_at_ms.has_value();
  if (options_.paused_at_ms) restart_at_ = std::min(*options_.paused_at_ms, options_.length_ms);
}

EndReason DemoPlayer::play(const std::function<EndReason(Console&)>& game) {
  parts_.display.player_keys(!played_on_);
  for (;;) {
    // A run from the demo's start, fast-forwarded to the moment a seek asked for.
    fast_now_ = 0;
    base_ns_ = 0;
    base_real_ns_ = real_now();
    rate_ = paused_ ? 0 : speed_;
    fast_until_.reset();
    target_ms_ = restart_at_;
    if (restart_at_) fast_until_ = *restart_at_ * 1'000'000u;
    restart_at_.reset();
    sleeping_until_ = kNoDeadline;
    batches_.clear();
    check_.emplace(options_.marks);
    ScriptKeys script(options_.keys, keyboard_);
    LiveHost host({.display = display_,
                   .keys = script,
                   .clock = *this,
                   .speaker = parts_.speaker != nullptr ? &speaker_ : nullptr,
                   .recorder = &recorder_,
                   .start_seconds = options_.start_seconds});
    Console console(host);
    host_ = &host;
    script_ = &script;
    EndReason end = EndReason::kExit;
    try {
      show_bar();
      end = game(console);
    } catch (...) {
      host_ = nullptr;
      script_ = nullptr;
      throw;
    }
    host.silence();
    display_.catch_up();  // a fast-forward that reached the end
    clock_ms_ = host.clock_ms();
    stopped_ = script.stopped();
    host_ = nullptr;
    script_ = nullptr;
    if (end == EndReason::kHangup && restart_at_) continue;
    parts_.display.player_keys(false);
    // The demo is over: no bar under its last screen.
    if (parts_.strip != nullptr && !bar_.empty()) {
      parts_.strip->clear(StripLine::kPlayer);
      bar_.clear();
      parts_.display.strip_changed();
    }
    return end;
  }
}

void DemoPlayer::tell(KeyRecorder& recorder) const {
  for (const Batch& batch : batches_) recorder.keys(batch.clock_ms, batch.keys, batch.shown);
}

std::uint64_t DemoPlayer::now_ns() {
  if (fast_until_) return fast_now_;
  const std::uint64_t real = real_now();
  const double since = real > base_real_ns_ ? static_cast<double>(real - base_real_ns_) : 0;
  return base_ns_ + static_cast<std::uint64_t>(since * rate_);
}

void DemoPlayer::sleep_until_ns(std::uint64_t deadline_ns) {
  while (now_ns() < deadline_ns) keyboard_.wait(deadline_ns);
}

std::uint64_t DemoPlayer::real_ns_of(std::uint64_t clock_ns) const {
  if (clock_ns <= base_ns_) return base_real_ns_;
  if (rate_ <= 0) return kNoDeadline;
  return base_real_ns_ +
         static_cast<std::uint64_t>(static_cast<double>(clock_ns - base_ns_) / rate_);
}

std::uint64_t DemoPlayer::position() {
  // A seek under way stands at its moment already: a second key seeks on from there.
  if (restart_at_) return *restart_at_;
  if (fast() && target_ms_) return *target_ms_;
  if (host_ == nullptr) return clock_ms_;
  double at = host_->clock_ms_at(now_ns());
  // A wait whose deadline has passed, its keys not yet looked at, still shows the screen
  // before that deadline.
  if (sleeping_until_ != kNoDeadline)
    at = std::min(at, host_->clock_ms_at(sleeping_until_) - 0.001);
  return static_cast<std::uint64_t>(std::max(0.0, std::floor(at)));
}

void DemoPlayer::set_pace(double rate) {
  speaker_.hush();
  if (!fast()) {
    // A pause stands where the screen stands: short of the deadline of a wait under way.
    base_ns_ = std::min(now_ns(), sleeping_until_ - 1);
    base_real_ns_ = real_now();
  }
  rate_ = rate;
  if (!fast()) speaker_.resume();
  show_bar();
}

void DemoPlayer::arrive() {
  target_ms_.reset();
  base_ns_ = std::max(fast_now_, *fast_until_);
  base_real_ns_ = real_now();
  fast_until_.reset();
  display_.catch_up();
  speaker_.resume();
  show_bar();
}

void DemoPlayer::toggle_pause() {
  paused_ = !paused_;
  set_pace(paused_ ? 0 : speed_);
}

void DemoPlayer::change_speed(bool faster) {
  speed_ = std::clamp(faster ? speed_ * 2 : speed_ / 2, kSlowest, kFastest);
  if (paused_)
    show_bar();
  else
    set_pace(speed_);
}

void DemoPlayer::seek_by(std::int64_t ms) {
  const auto at = static_cast<std::int64_t>(position());
  seek_to(static_cast<std::uint64_t>(std::max<std::int64_t>(0, at + ms)));
}

void DemoPlayer::seek_to_end(bool end) {
  seek_to(end ? options_.length_ms : 0);
}

void DemoPlayer::seek_to(std::uint64_t ms) {
  ms = std::min(ms, options_.length_ms);
  if (host_ == nullptr) return;
  restart_at_.reset();  // a later key of the same look says where to
  double at = host_->clock_ms_at(now_ns());
  if (!fast() && sleeping_until_ != kNoDeadline)
    at = std::min(at, host_->clock_ms_at(sleeping_until_) - 0.001);
  const auto from = static_cast<std::uint64_t>(std::max(0.0, std::floor(at)));
  if (ms >= from) {
    // On: this run fast-forwards to the moment.
    speaker_.hush();
    fast_now_ = now_ns();
    fast_until_ = fast_now_ + (ms - from) * 1'000'000u;
    target_ms_ = ms;
  } else {
    // Back: the demo again from its start, fast-forwarded (once the keys of this look are
    // read: PlayerKeyboard::take).
    restart_at_ = ms;
  }
  show_bar();
}

void DemoPlayer::play_on() {
  if (played_on_ || script_ == nullptr) return;
  const std::uint64_t at = position();
  played_on_ = true;
  parts_.display.player_keys(false);
  script_->hand_over(at);
  check_.reset();  // the keys are the viewer's now, not the script's
  paused_ = false;
  speed_ = 1;
  set_pace(1);
  if (parts_.play_on) viewer_ = parts_.play_on();
  if (viewer_ != nullptr) {
    tell(*viewer_);
    viewer_->taken_over(at);
  }
  if (parts_.strip != nullptr) {
    parts_.strip->clear(StripLine::kPlayer);
    bar_.clear();
    parts_.display.strip_changed();
  }
}

void DemoPlayer::show_bar() {
  if (parts_.strip == nullptr || played_on_) return;
  // Asked at every look at the keys, fast-forwards included: the text is made again only when
  // what it shows (the second, the pause, the speed) has moved.
  const std::uint64_t at_ms = position();
  const BarShows shows{at_ms / 1000, paused_, speed_};
  if (!bar_.empty() && shows == bar_shows_) return;
  bar_shows_ = shows;
  std::string text = player_bar(paused_, at_ms, options_.length_ms, speed_);
  if (text == bar_) return;
  bar_ = std::move(text);
  parts_.strip->set(StripLine::kPlayer, bar_);
  if (!fast()) parts_.display.strip_changed();
}

std::uint64_t DemoPlayer::next_bar_change_ns() {
  if (parts_.strip == nullptr || played_on_ || rate_ <= 0 || host_ == nullptr) return kNoDeadline;
  const double at = host_->clock_ms_at(now_ns());
  const double left_ms = 1000.0 - std::fmod(at, 1000.0) + 0.5;
  return real_now() + static_cast<std::uint64_t>(left_ms * 1e6 / rate_);
}

void DemoPlayer::PlayerDisplay::present(const ScreenView& view) {
  cells_ = view.cells;
  cursor_ = {view.cursor_column, view.cursor_row, view.cursor_visible};
  have_ = true;
  if (player_.fast()) {
    behind_ = true;
    return;
  }
  behind_ = false;
  player_.parts_.display.present(view);
}

bool DemoPlayer::PlayerDisplay::held() {
  return !player_.fast() && player_.parts_.display.held();
}

void DemoPlayer::PlayerDisplay::wait_while_held() {
  player_.parts_.display.wait_while_held();
}

void DemoPlayer::PlayerDisplay::catch_up() {
  if (!behind_ || !have_) return;
  behind_ = false;
  player_.parts_.display.present(ScreenView{cells_, cursor_.column, cursor_.row, cursor_.visible});
}

void DemoPlayer::PlayerKeyboard::take(std::uint64_t clock_ms, std::vector<Key>& out) {
  read_.clear();
  player_.parts_.keyboard.take(clock_ms, read_);
  if (player_.played_on_) {
    out.insert(out.end(), read_.begin(), read_.end());
    return;
  }
  own_.clear();
  for (const Key& key : read_) {
    if (const auto own = player_key(key))
      own_.push_back(*own);
    else
      out.push_back(key);
  }
  for (const OwnKey key : own_) {
    if (player_.played_on_) break;
    act(key, player_);
  }
  player_.sleeping_until_ = kNoDeadline;
  player_.show_bar();
  if (player_.restart_at_) throw RunEnded{EndReason::kHangup};
}

void DemoPlayer::PlayerKeyboard::wait(std::uint64_t deadline_ns) {
  if (player_.fast()) {
    if (deadline_ns != kNoDeadline && deadline_ns <= *player_.fast_until_) {
      player_.fast_now_ = std::max(player_.fast_now_, deadline_ns);
      return;
    }
    // There: the caller sees its deadline not reached yet and waits again, in real time.
    player_.arrive();
    return;
  }
  std::uint64_t real = deadline_ns == kNoDeadline ? kNoDeadline : player_.real_ns_of(deadline_ns);
  real = std::min(real, player_.next_bar_change_ns());
  player_.sleeping_until_ = deadline_ns;
  player_.parts_.keyboard.wait(real);
}

void DemoPlayer::PlayerSpeaker::forget_past(std::uint64_t now_ns) {
  std::size_t past = 0;
  while (past < to_come_.size() && to_come_[past].t_ns <= now_ns) sounding_ = to_come_[past++].hz;
  to_come_.erase(to_come_.begin(), to_come_.begin() + static_cast<std::ptrdiff_t>(past));
}

void DemoPlayer::PlayerSpeaker::change(std::uint64_t t_ns, std::uint16_t hz) {
  const std::uint64_t now = player_.now_ns();
  forget_past(now);
  if (t_ns > now)
    to_come_.push_back({t_ns, hz});
  else
    sounding_ = hz;
  if (!player_.fast() && player_.rate_ > 0)
    player_.parts_.speaker->change(player_.real_ns_of(t_ns), hz);
}

bool DemoPlayer::PlayerSpeaker::cut(std::uint64_t t_ns) {
  std::erase_if(to_come_, [t_ns](const Change& c) { return c.t_ns > t_ns; });
  if (player_.fast() || player_.rate_ <= 0) return true;
  return player_.parts_.speaker->cut(player_.real_ns_of(t_ns));
}

void DemoPlayer::PlayerSpeaker::hush() {
  SpeakerSink* speaker = player_.parts_.speaker;
  if (speaker == nullptr || player_.fast() || player_.rate_ <= 0) return;
  forget_past(player_.now_ns());
  const std::uint64_t now = real_now();
  speaker->cut(now);
  speaker->change(now, 0);
}

void DemoPlayer::PlayerSpeaker::resume() {
  SpeakerSink* speaker = player_.parts_.speaker;
  if (speaker == nullptr || player_.fast() || player_.rate_ <= 0) return;
  forget_past(player_.now_ns());
  speaker->change(real_now(), sounding_);
  for (const Change& c : to_come_) speaker->change(player_.real_ns_of(c.t_ns), c.hz);
}

void DemoPlayer::PlayerRecorder::keys(std::uint64_t clock_ms, std::span<const Key> keys,
                                      const screen::Buffer& shown) {
  if (player_.played_on_) {
    if (player_.viewer_ != nullptr) player_.viewer_->keys(clock_ms, keys, shown);
    return;
  }
  player_.batches_.push_back({clock_ms, std::vector<Key>(keys.begin(), keys.end()), shown});
  if (player_.check_) player_.check_->keys(clock_ms, keys, shown);
}

}  // namespace platform::live
