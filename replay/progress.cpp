#include "replay/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace replay {
namespace {

using namespace std::chrono_literals;

constexpr auto kFirstAfter = 1s;
constexpr auto kEvery = 100ms;

// Whole seconds as a person reads a time left: 0:07, 12:34, 1:02:03.
std::string duration_text(std::uint64_t seconds) {
  const auto two = [](std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  const std::uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  return h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(s) : std::to_string(m) + ":" + two(s);
}

}  // namespace

std::string Progress::line(std::uint64_t clock_ms, std::uint64_t end_ms, Clock::duration elapsed) {
  const std::string head = "zmyrk-replay: ";
  if (end_ms == 0 || clock_ms >= end_ms) return head + "100% of the game, finishing";
  const std::uint64_t percent = clock_ms * 100 / end_ms;
  std::string text = head + std::to_string(percent) + "% of the game";
  if (clock_ms == 0) return text;
  // The pace so far, over what is left of the game's clock.
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double left = seconds * static_cast<double>(end_ms - clock_ms) / clock_ms;
  return text + ", " + duration_text(static_cast<std::uint64_t>(left + 0.5)) + " left";
}

Progress::Progress(int fd, std::uint64_t end_ms, Clock::time_point started)
    : end_ms_(end_ms), started_(started) {
  if (end_ms == 0 || ::isatty(fd) != 1) return;
  fd_ = fd;
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns_ = size.ws_col;
}

Progress::~Progress() {
  erase();
}

void Progress::at(std::uint64_t clock_ms, Clock::time_point now) {
  if (fd_ < 0 || now - started_ < kFirstAfter || (shown_ > 0 && now - last_ < kEvery)) return;
  last_ = now;
  show(line(clock_ms, end_ms_, now - started_));
}

void Progress::finishing(Clock::time_point now) {
  if (fd_ < 0 || now - started_ < kFirstAfter) return;
  last_ = now;
  show(line(end_ms_, end_ms_, now - started_));
}

void Progress::erase() {
  show({});
}

// From the start of the line: the text, cut to the terminal's width less one (so that it never
// wraps), then blanks over what is left of the line before, and back to its start.
void Progress::show(const std::string& text) {
  if (fd_ < 0 || (text.empty() && shown_ == 0)) return;
  std::string out = "\r" + text.substr(0, columns_ - 1);
  const std::size_t width = out.size() - 1;
  if (width < shown_) out += std::string(shown_ - width, ' ');
  out += "\r";
  std::string_view rest = out;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fd_ = -1;  // a terminal that takes no more is shown nothing more
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  shown_ = width;
}

}  // namespace replay
