// The file a frame sink writes (platform/cli/output_file.h: whole or not at all, and never
// over what is not a regular file), with the sink's own failures (an encoder's, ffmpeg's) kept
// beside the file's, so that the first of either is the one line said at the end.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/cli/output_file.h"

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

}  // namespace replay
