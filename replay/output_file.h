// A file that zmyrk-replay writes, made so that no failure leaves a partial file behind. When
// the name is a regular file or nothing yet, the bytes go to a new file beside it that takes the
// name's place only once it is complete (an old file there stays intact until then); anything
// else (a pipe, a device such as /dev/stdout, a symbolic link) is written into where it is and
// never replaced or removed.
#pragma once

#include <string>
#include <string_view>

namespace replay {

class OutputFile {
 public:
  explicit OutputFile(std::string path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without a commit, the new file is removed.
  ~OutputFile();

  // False once anything has failed; error() then says what, as one line.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // Whether the bytes go into path itself (not a regular file) rather than a new file.
  bool in_place() const { return in_place_; }
  // The name the bytes are written under: the new file's, or path itself in place.
  const std::string& written_path() const { return in_place_ ? path_ : temp_; }
  int fd() const { return fd_; }

  // Writes all of bytes; false (and error()) when it cannot.
  bool write(std::string_view bytes);
  // Records a failure found by the caller ("why" for one line); the file will not be committed.
  void fail(const std::string& why);
  // Everything is written: the file is flushed to the disk and takes path's place. False (and
  // error()) when a step fails or something failed before.
  bool commit();

 private:
  void close_fd();
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  bool in_place_ = false;
  std::string error_;
};

}  // namespace replay
