#include "platform/live/recording.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace platform::live {
namespace {

// The file name as a shell word, so the header can be pasted as it stands.
std::string shell_word(std::string_view text) {
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_./+-:=@%,") == std::string_view::npos;
  if (plain) return std::string(text);
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string recording_header(std::uint32_t start_seconds, std::string_view path) {
  return "# zmyrk-replay --time " + std::to_string(start_seconds) + " " + shell_word(path);
}

std::string recording_start(std::uint32_t start_seconds, std::string_view path,
                            std::string_view made_by) {
  return recording_header(start_seconds, path) + "\n# recorded by " + std::string(made_by);
}

std::string recording_keys(std::uint64_t clock_ms, std::span<const Key> keys,
                           const screen::Buffer& shown) {
  std::string lines = script::screen_line(shown) + "\n" + std::to_string(clock_ms);
  for (const Key& key : keys) lines += " " + script::key_token(key);
  return lines;
}

std::optional<std::uint32_t> recorded_start_seconds(std::string_view first_line) {
  if (first_line.empty() || first_line[0] != '#') return std::nullopt;
  // Word by word, with no stream: the web page reads its demos' first lines with this too.
  std::string_view rest = first_line.substr(1);
  const auto next_word = [&rest]() {
    const std::size_t begin = rest.find_first_not_of(" \t\r\n\v\f");
    if (begin == std::string_view::npos) return std::string_view();
    const std::size_t end = rest.find_first_of(" \t\r\n\v\f", begin);
    const std::string_view word = rest.substr(begin, end - begin);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return word;
  };
  for (std::string_view word = next_word(); !word.empty(); word = next_word()) {
    if (word != "--time") continue;
    const std::string_view value = next_word();
    std::uint32_t seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (!value.empty() && ec == std::errc{} && end == value.data() + value.size()) return seconds;
    return std::nullopt;
  }
  return std::nullopt;
}

bool parse_recording(std::string_view text, Recording& out, std::string& error) {
  if (!script::parse_key_script(text, out.keys, error, &out.marks)) return false;
  out.start_seconds = recorded_start_seconds(text.substr(0, text.find('\n')));
  return true;
}

std::unique_ptr<FileRecorder> FileRecorder::create(const std::string& path,
                                                   std::uint32_t start_seconds,
                                                   std::string_view made_by, std::string& why_not) {
  cli::OutputFile::Refusal refusal{};
  auto file = cli::OutputFile::open(path, why_not, cli::OutputFile::Way::kGrowing, &refusal);
  if (!file) {
    if (refusal == cli::OutputFile::Refusal::kExists)
      why_not += " (a recording is never written over)";
    return nullptr;
  }
  std::unique_ptr<FileRecorder> recorder(new FileRecorder(std::move(file)));
  recorder->write_line(recording_start(start_seconds, path, made_by));
  if (!recorder->failure_.empty()) {
    why_not = recorder->failure_;
    return nullptr;  // and the file made just now goes with it
  }
  return recorder;
}

FileRecorder::FileRecorder(std::unique_ptr<cli::OutputFile> file) : file_(std::move(file)) {}

FileRecorder::~FileRecorder() {
  finish();
}

void FileRecorder::finish() {
  if (!file_) return;
  const std::string why = file_->commit();
  file_.reset();
  if (failure_.empty() && !why.empty()) failure_ = why;
}

void FileRecorder::write_line(const std::string& text) {
  if (!failure_.empty() || !file_) return;
  if (!file_->write(text + "\n"))
    failure_ = "the recording could not be written: " + std::string(std::strerror(errno));
}

void FileRecorder::keys(std::uint64_t clock_ms, std::span<const Key> keys,
                        const screen::Buffer& shown) {
  // One write for both lines: a recording cut short never ends on a screen line.
  write_line(recording_keys(clock_ms, keys, shown));
}

void ScriptKeys::watch_keyboard() {
  typed_.clear();
  keyboard_.take(0, typed_);
  for (const Key& key : typed_)
    if (!key.extended && (key.code == 27 || key.code == 3)) {
      stopped_ = true;
      throw RunEnded{EndReason::kExit};
    }
}

void ScriptKeys::take(std::uint64_t clock_ms, std::vector<Key>& out) {
  if (!handed_over_) watch_keyboard();
  while (next_ < script_.size() && script_[next_].at_ms <= clock_ms)
    out.push_back(script_[next_++].key);
  if (handed_over_) keyboard_.take(clock_ms, out);
}

void ScriptKeys::wait(std::uint64_t deadline_ns) {
  keyboard_.wait(deadline_ns);
  if (!handed_over_) watch_keyboard();
}

void ScriptKeys::hand_over(std::uint64_t at_ms) {
  if (handed_over_) return;
  // What was typed while the demo played was never the game's.
  typed_.clear();
  keyboard_.take(0, typed_);
  std::size_t end = next_;
  while (end < script_.size() && script_[end].at_ms <= at_ms) ++end;
  script_.resize(end);
  handed_over_ = true;
}

std::optional<std::uint64_t> ScriptKeys::next_due_ms() const {
  if (next_ >= script_.size()) return std::nullopt;
  return script_[next_].at_ms;
}

}  // namespace platform::live
