#include "platform/live/recording.h"

#include <cerrno>
#include <cstring>

#include "platform/script/recording_text.h"

namespace platform::live {

std::unique_ptr<FileRecorder> FileRecorder::create(const std::string& path,
                                                   std::uint32_t start_seconds,
                                                   std::int64_t started_at,
                                                   std::string_view made_by, std::string& why_not,
                                                   std::string_view what) {
  cli::OutputFile::Refusal refusal{};
  auto file = cli::OutputFile::open(path, why_not, cli::OutputFile::Way::kGrowing, &refusal);
  if (!file) {
    if (refusal == cli::OutputFile::Refusal::kExists)
      why_not += " (a recording is never written over)";
    return nullptr;
  }
  const std::string start =
      script::recording_start(start_seconds, path, made_by, started_at) + "\n";
  if (!file->write(start)) {
    why_not = "cannot write " + path + ": " + std::strerror(file->error());
    return nullptr;  // and the file made just now goes with it
  }
  std::unique_ptr<FileRecorder> recorder(new FileRecorder(std::move(file), what));
  recorder->whole_ = start.size();
  return recorder;
}

FileRecorder::FileRecorder(std::unique_ptr<cli::OutputFile> file, std::string_view what)
    : file_(std::move(file)), what_(what) {}

FileRecorder::~FileRecorder() {
  finish();
}

void FileRecorder::finish() {
  if (!file_) return;
  const std::string why = file_->commit();
  file_.reset();
  if (why.empty()) return;
  failure_ = why + "; nothing was kept";  // the file went with it
  kept_ = false;
}

bool FileRecorder::write_line(const std::string& text, std::uint64_t clock_ms) {
  if (!failure_.empty() || !file_) return false;
  if (file_->write(text + "\n")) {
    whole_ += text.size() + 1;
    return true;
  }
  const std::string why = std::strerror(file_->error());
  failure_ = what_ + " stops at " + script::minutes_text(clock_ms) + ": " + why;
  if (!file_->truncate(whole_)) {
    // Written in place (a FIFO, a device): what went out stays where it went.
    failure_ += "; what was written of it went to " + file_->path();
    return false;
  }
  // The cut said in the file too, where it still fits; else the whole lines alone.
  if (!file_->write("# cut here: " + why + "\n")) file_->truncate(whole_);
  failure_ += "; " + file_->path() + " keeps the game up to there";
  return false;
}

void FileRecorder::keys(std::uint64_t clock_ms, std::span<const Key> keys,
                        const screen::Buffer& shown) {
  // One write for both lines: a recording cut short never ends on a screen line.
  write_line(script::recording_keys(clock_ms, keys, shown), clock_ms);
}

void FileRecorder::taken_over(std::uint64_t at_ms) {
  write_line(script::taken_over_line(at_ms), at_ms);
}

// Both take() and wait() come through here until the hand-over. The extended flag matters: an
// extended key with code 27 or 3 is another key and ends nothing. stopped_ is set before the
// throw, so stopped() tells this ending from others.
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
  // Checked after the wait too, so Escape ends the demo during a long delay, before the core next
  // takes keys.
  if (!handed_over_) watch_keyboard();
}

void ScriptKeys::hand_over(std::uint64_t at_ms) {
  if (handed_over_) return;
  // What was typed while the demo played was never the game's.
  typed_.clear();
  keyboard_.take(0, typed_);
  // The search starts at next_, so the cut cannot fall before keys already given. With keys at
  // 100, 200 and 300, the first one taken and at_ms 250, the key at 200 stays and the one at 300
  // goes.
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
