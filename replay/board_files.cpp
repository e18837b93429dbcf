#include "replay/board_files.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/cli/games_folder.h"
#include "platform/script/key_script.h"
#include "platform/script/recording_text.h"
#include "replay/link.h"

namespace replay {
namespace {

// One entry to check: a board's line (a link) or a recording's text.
struct Task {
  std::size_t index = 0;            // its row
  BoardRow row;                     // file, line and name filled in
  std::string link;                 // a board's entry
  std::optional<std::string> text;  // a recording's bytes, in place of a link
  std::string not_a_game;           // why the line holds no game, found while reading it
};

// Entries handed from the reader to the workers, a few at a time, so that a board of any size
// is held only a line at a time per worker.
class Queue {
 public:
  explicit Queue(std::size_t most) : most_(most) {}
  void push(Task task) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return tasks_.size() < most_; });
    tasks_.push_back(std::move(task));
    ready_.notify_one();
  }
  std::optional<Task> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !tasks_.empty() || closed_; });
    if (tasks_.empty()) return std::nullopt;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    room_.notify_one();
    return task;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }

 private:
  std::size_t most_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Task> tasks_;
  bool closed_ = false;
};

BoardRow check(Task& task, std::string_view playing) {
  const auto give = [&](BoardRow checked) {
    checked.file = std::move(task.row.file);
    checked.line = task.row.line;
    checked.name = std::move(task.row.name);
    return checked;
  };
  if (!task.not_a_game.empty()) {
    BoardRow row;
    row.check = kNotAGame;
    row.why = task.not_a_game;
    return give(std::move(row));
  }
  LinkedGame game;
  if (task.text) {
    game.text = std::move(*task.text);
    const std::size_t nl = game.text.find('\n');
    game.seconds = platform::script::recorded_start_seconds(game.text.substr(0, nl)).value_or(0);
  } else if (std::string why; !read_link(task.link, game, why)) {
    BoardRow row;
    row.check = kNotAGame;
    row.why = why;
    return give(std::move(row));
  }
  BoardRow row = check_game(game.text, game.seconds, playing);
  if (row.check != kNotAGame) row.id = game_id(game.text, game.seconds);
  return give(std::move(row));
}

bool looks_like_recording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return replay::looks_like_recording(in);
}

std::string file_name(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

unsigned board_workers() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

bool check_board_files(const std::vector<std::string>& paths, std::string_view playing,
                       unsigned workers, std::vector<BoardRow>& rows, std::string& why) {
  workers = std::max(workers, 1u);
  Queue queue(2 * workers);
  std::mutex rows_mutex;
  std::vector<std::pair<std::size_t, BoardRow>> done;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < workers; ++i)
    threads.emplace_back([&] {
      while (std::optional<Task> task = queue.pop()) {
        BoardRow row = check(*task, playing);
        std::lock_guard lock(rows_mutex);
        done.emplace_back(task->index, std::move(row));
      }
    });

  std::size_t count = 0;
  const auto recording = [&](const std::string& path) {
    Task task;
    task.index = count++;
    task.row.file = path;
    task.row.line = 1;
    task.row.name = board_name(file_name(path));
    std::string text, error;
    if (platform::script::read_script_file(path, text, error))
      task.text = std::move(text);
    else
      task.not_a_game = error;
    queue.push(std::move(task));
  };
  const auto board = [&](const std::string& path) {
    // "-": the board on standard input, as a script is.
    std::ifstream in(path == "-" ? "/dev/stdin" : path, std::ios::binary);
    if (!in) {
      why = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    std::string line;
    bool too_long = false;
    std::uint64_t left = kMaxBoardBytes;
    int number = 1;
    for (; read_board_line(in, line, too_long, left); ++number) {
      Task task;
      task.row.file = path;
      task.row.line = number;
      if (too_long) {
        task.not_a_game = kLineTooLong;
      } else if (!board_entry(line, task.link, task.row.name)) {
        continue;
      }
      task.index = count++;
      queue.push(std::move(task));
    }
    if (in.bad()) {
      why = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    if (left == 0 && in.peek() != std::char_traits<char>::eof()) {
      Task task;
      task.row.file = path;
      task.row.line = number;
      task.not_a_game = kBoardTooLarge;
      task.index = count++;
      queue.push(std::move(task));
    }
    return true;
  };

  bool ok = true;
  for (const std::string& given : paths) {
    std::string path = given;
    if (path == platform::cli::kLastGame) {
      const auto last = platform::cli::last_kept_game(why);
      if (!last) {
        ok = false;
        break;
      }
      path = *last;
    }
    std::error_code ec;
    const bool named = path != "-";  // else standard input, a board
    if (named && std::filesystem::is_directory(path, ec)) {
      why.clear();
      const std::vector<std::string> kept = platform::cli::kept_games(path, &why);
      if (!why.empty()) {  // a folder that cannot be read is not an empty one
        ok = false;
        break;
      }
      for (const std::string& game : kept) recording((std::filesystem::path(path) / game).string());
    } else if (named && std::filesystem::is_regular_file(path, ec) && looks_like_recording(path)) {
      // Only a regular file is looked into first: a pipe's lines would be gone for the board.
      recording(path);
    } else if (!board(path)) {
      ok = false;
      break;
    }
  }
  queue.close();
  for (std::thread& t : threads) t.join();
  if (!ok) return false;
  std::sort(done.begin(), done.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  rows.clear();
  rows.reserve(done.size());
  for (auto& [index, row] : done) rows.push_back(std::move(row));
  rank_rows(rows);
  return true;
}

}  // namespace replay
