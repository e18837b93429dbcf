#include "replay/sink_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace replay {

SinkFile::SinkFile(const std::string& path) : path_(path) {
  file_ = platform::cli::OutputFile::open(path, error_);
}

bool SinkFile::write(std::string_view bytes) {
  if (ok() && !file_->write(bytes)) write_failed_ = true;
  return ok();
}

bool SinkFile::seekable() const {
  return file_ && ::lseek(file_->fd(), 0, SEEK_CUR) >= 0;
}

bool SinkFile::write_at(std::uint64_t offset, std::string_view bytes) {
  while (ok() && !bytes.empty()) {
    const ssize_t n = ::pwrite(file_->fd(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(std::strerror(n < 0 ? errno : EIO));
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return ok();
}

void SinkFile::fail(const std::string& why) {
  if (error_.empty()) error_ = "cannot write " + path_ + ": " + why;
}

bool SinkFile::commit() {
  if (file_ && error_.empty()) error_ = file_->commit();
  file_.reset();  // uncommitted, the new file goes with it
  return error_.empty();
}

std::string FileSink::finish(bool none_shown) {
  if (none_shown) out_.fail("the run showed no screen");
  if (out_.ok()) complete();
  out_.commit();
  return out_.error();
}

}  // namespace replay
