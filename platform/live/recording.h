// Recordings and demos: a live game's keys written as a recording (platform/script/
// recording_text.h) as they are taken, and a key script played back live.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/output_file.h"
#include "platform/live/parts.h"
#include "platform/script/key_script.h"
#include "platform/script/screen_check.h"

namespace platform::live {

// Writes each batch of keys as one line of a key script ("CLOCK KEY KEY ..."), after the screen
// line that checks it, straight to the file with no buffer of ours, so a crash, a signal or a
// closed terminal loses nothing already played. The file is made as every output file is
// (platform/cli/output_file.h), growing under its own name and never over an existing one; a
// FIFO or a device is written into.
//
// A write that fails (a full disk) ends the recording there and loses nothing written before
// it: the file keeps its whole lines (the part of a line the failed write left is taken back),
// then "# cut here: WHY" where that still fits, and replays up to the moment of the keys it could
// not take. The game goes on; failure() says where the recording stops.
class FileRecorder final : public KeyRecorder {
 public:
  // Creates the file and writes its first lines (script::recording_start); null with a one-line
  // reason when it cannot, and no file then. `what` names the recording in failure(): "the
  // recording", "the kept game".
  static std::unique_ptr<FileRecorder> create(const std::string& path, std::uint32_t start_seconds,
                                              std::int64_t started_at, std::string_view made_by,
                                              std::string& why_not,
                                              std::string_view what = "the recording");
  // Finishes the recording if finish() was not called.
  ~FileRecorder() override;
  FileRecorder(const FileRecorder&) = delete;
  FileRecorder& operator=(const FileRecorder&) = delete;

  void keys(std::uint64_t clock_ms, std::span<const Key> keys,
            const screen::Buffer& shown) override;
  void taken_over(std::uint64_t at_ms) override;
  // Completes the recording once the game has ended.
  void finish();
  // One line for the player once the game is over when a write failed, or empty: "the recording
  // stops at 0:41.220: No space left on device; rec.keys keeps the game up to there", or,
  // when nothing could be kept, "... nothing was kept in rec.keys".
  const std::string& failure() const { return failure_; }
  // False once a failure left no file (only what was kept after a cut stays).
  bool kept() const { return kept_; }

 private:
  FileRecorder(std::unique_ptr<cli::OutputFile> file, std::string_view what);
  // Writes text and its newline whole, or cuts the recording where it stood before them.
  bool write_line(const std::string& text, std::uint64_t clock_ms);

  std::unique_ptr<cli::OutputFile> file_;
  std::string what_;
  std::uint64_t whole_ = 0;  // the bytes of the whole lines written
  std::string failure_;
  bool kept_ = true;
};

// Several recorders told the same keys: the --record file, the kept game, a demo's check.
class KeyRecorders final : public KeyRecorder {
 public:
  void add(KeyRecorder* recorder) {
    if (recorder != nullptr) list_.push_back(recorder);
  }
  void keys(std::uint64_t clock_ms, std::span<const Key> keys,
            const screen::Buffer& shown) override {
    for (KeyRecorder* recorder : list_) recorder->keys(clock_ms, keys, shown);
  }
  void taken_over(std::uint64_t at_ms) override {
    for (KeyRecorder* recorder : list_) recorder->taken_over(at_ms);
  }

 private:
  std::vector<KeyRecorder*> list_;
};

// A demo's screen lines checked as it plays: told the keys the core takes from ScriptKeys, which
// are the script's own, in its order.
class DemoCheck final : public KeyRecorder {
 public:
  explicit DemoCheck(std::vector<script::ScreenMark> marks) : check_(std::move(marks)) {}
  void keys(std::uint64_t clock_ms, std::span<const Key> keys,
            const screen::Buffer& shown) override {
    check_.taken(clock_ms, keys.size(), shown);
  }
  script::ScreenCheck& check() { return check_; }

 private:
  script::ScreenCheck check_;
};

// A key script played live: its keys come at their clock values, and the keyboard under it only
// ends the demo (Escape or Ctrl+C; other keys are ignored) until the viewer takes the game over.
class ScriptKeys final : public KeySource {
 public:
  ScriptKeys(std::vector<script::ScriptedKey> script, KeySource& keyboard)
      : script_(std::move(script)), keyboard_(keyboard) {}

  void take(std::uint64_t clock_ms, std::vector<Key>& out) override;
  void wait(std::uint64_t deadline_ns) override;
  std::optional<std::uint64_t> next_due_ms() const override;
  bool more_to_come() const override { return handed_over_ || next_ < script_.size(); }
  // True once the keyboard has ended the demo.
  bool stopped() const { return stopped_; }

  // The viewer plays on from the game-clock moment at_ms: the script's keys due by then still
  // come at their clock values, its later ones never, and every key typed from now on is the
  // game's, as in a live game.
  void hand_over(std::uint64_t at_ms);

 private:
  // Throws RunEnded{kExit} when the keyboard has given Escape or Ctrl+C.
  void watch_keyboard();

  std::vector<script::ScriptedKey> script_;
  std::size_t next_ = 0;
  KeySource& keyboard_;
  std::vector<Key> typed_;
  bool stopped_ = false;
  bool handed_over_ = false;
};

}  // namespace platform::live
