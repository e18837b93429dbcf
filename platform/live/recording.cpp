#include "platform/live/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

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
  std::istringstream words{std::string(first_line.substr(1))};
  std::string word;
  while (words >> word) {
    if (word != "--time" || !(words >> word)) continue;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec == std::errc{} && end == word.data() + word.size()) return value;
    return std::nullopt;
  }
  return std::nullopt;
}

std::unique_ptr<FileRecorder> FileRecorder::create(const std::string& path,
                                                   std::uint32_t start_seconds,
                                                   std::string_view made_by, std::string& why_not) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    why_not = errno == EEXIST ? path + " already exists (a recording is never written over)"
                              : "cannot create " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<FileRecorder> recorder(new FileRecorder(fd));
  recorder->write_line(recording_start(start_seconds, path, made_by));
  if (!recorder->failure_.empty()) {
    why_not = recorder->failure_;
    ::unlink(path.c_str());  // ours: made just now, and never a whole recording
    return nullptr;
  }
  return recorder;
}

FileRecorder::~FileRecorder() {
  ::close(fd_);
}

void FileRecorder::write_line(const std::string& text) {
  if (!failure_.empty()) return;
  const std::string line = text + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = std::string("the recording could not be written: ") + std::strerror(errno);
      return;
    }
    done += static_cast<std::size_t>(n);
  }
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
  watch_keyboard();
  while (next_ < script_.size() && script_[next_].at_ms <= clock_ms)
    out.push_back(script_[next_++].key);
}

void ScriptKeys::wait(std::uint64_t deadline_ns) {
  keyboard_.wait(deadline_ns);
  watch_keyboard();
}

std::optional<std::uint64_t> ScriptKeys::next_due_ms() const {
  if (next_ >= script_.size()) return std::nullopt;
  return script_[next_].at_ms;
}

}  // namespace platform::live
