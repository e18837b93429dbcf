/*
 * Carries bytes to a path by one of two routes, which the constructor picks when it opens the
 * descriptor. After the first recorded error, write and commit do nothing more. A non-empty temp_
 * means there is still a file to remove, so commit clears it only after the rename and the
 * destructor unlinks whatever is left.
 */
#include "replay/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace replay {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  struct stat link {};
  // lstat looks at a symbolic link itself, so a link to a regular file also goes in place; the
  // stat below follows it to catch a directory.
  if (::lstat(path_.c_str(), &link) == 0 && !S_ISREG(link.st_mode)) {
    struct stat target {};
    if (::stat(path_.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      fail("it is a directory");
      return;
    }
    in_place_ = true;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) fail(std::strerror(errno));
    return;
  }
  temp_ = path_ + ".XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temp_.clear();
    fail(std::strerror(errno));
  }
}

OutputFile::~OutputFile() {
  close_fd();
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void OutputFile::fail(const std::string& why) {
  if (error_.empty()) error_ = "cannot write " + path_ + ": " + why;
}

bool OutputFile::write(std::string_view bytes) {
  while (ok() && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? std::strerror(errno) : "nothing was written");
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok();
}

bool OutputFile::commit() {
  if (!ok()) return false;
  if (in_place_) {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) fail(std::strerror(errno));
    return ok();
  }
  // mkstemp makes the file private; the finished file gets the modes any new file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // Flushed before the rename, so that the name never passes to unsaved data. A umask of 022 gives
  // mode 0644.
  if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0) fail(std::strerror(errno));
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) fail(std::strerror(errno));
  if (ok() && ::rename(temp_.c_str(), path_.c_str()) != 0) fail(std::strerror(errno));
  if (ok()) temp_.clear();
  return ok();
}

}  // namespace replay
