// The file a frame sink writes (platform/cli/output_file.h: whole or not at all, and never
// over what is not a regular file), with the sink's own failures (an encoder's, ffmpeg's) kept
// beside the file's, so that the first of either is the one line said at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cli/output_file.h"
#include "replay/frames.h"

namespace replay {

class SinkFile {
 public:
  explicit SinkFile(const std::string& path);

  // False once anything has failed; the reason is in error() at the latest after commit().
  bool ok() const { return error_.empty() && !write_failed_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  int fd() const { return file_ ? file_->fd() : -1; }

  // Writes all of bytes; false when it cannot.
  bool write(std::string_view bytes);
  // Whether bytes already written can be written over (not a pipe or a terminal).
  bool seekable() const;
  // Writes bytes over those at offset, already written; false when it cannot.
  bool write_at(std::uint64_t offset, std::string_view bytes);
  // A failure found by the sink ("why", for one line); the file will not be made.
  void fail(const std::string& why);
  // Completes the file, unless something failed (then nothing is left of it); false with
  // error() when it is not made.
  bool commit();

 private:
  std::string path_;
  std::string error_;
  bool write_failed_ = false;  // the file knows why; its commit says so
  std::unique_ptr<platform::cli::OutputFile> file_;
};

// A frame sink that writes one file: it is handed the screens only while nothing has failed,
// and its file is completed, or left out with the first reason, when the run is over.
class FileSink : public FrameSink {
 public:
  const std::string& error() const { return out_.error(); }
  void screen(const Shown& shown) final {
    if (out_.ok()) show(shown);
  }
  std::string finish(bool none_shown) final;

 protected:
  explicit FileSink(const std::string& path) : out_(path) {}
  virtual void show(const Shown& shown) = 0;
  // The run is over, nothing has failed: what the file still needs before it is complete.
  virtual void complete() {}
  SinkFile out_;
};

// A sink whose file is open, or nothing and why (one line) when it could not be made.
template <typename Sink>
std::unique_ptr<FrameSink> opened(std::unique_ptr<Sink> sink, std::string& why) {
  if (sink->error().empty()) return sink;
  why = sink->error();
  return nullptr;
}

}  // namespace replay
