#include "platform/cli/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

namespace platform::cli {
namespace {

// The folder part of a path, with its slash ("" for a bare name).
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from path to the file they end at (which may not exist); false with
// errno when a link cannot be read or they go round.
bool resolve(std::string& path, struct stat& st, bool& exists) {
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(path.c_str(), &st) != 0) {
      exists = false;
      return errno == ENOENT;
    }
    exists = true;
    if (!S_ISLNK(st.st_mode)) return true;
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n < 0) return false;
    to.resize(static_cast<std::size_t>(n));
    path = to.starts_with('/') ? to : folder_of(path) + to;
  }
  errno = ELOOP;
  return false;
}

// Writes all of bytes to fd; false with errno when it cannot.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The batch open now, if any.
OutputBatch* open_batch = nullptr;

}  // namespace

struct OutputBatch::Held {
  std::string path, made, target;
  bool in_place = false;
  std::unique_ptr<CleanUpOnSignal> on_signal;
};

OutputBatch::OutputBatch() {
  open_batch = this;
}

OutputBatch::~OutputBatch() {
  for (const Held& h : held_)
    if (!h.made.empty()) ::unlink(h.made.c_str());
  if (open_batch == this) open_batch = nullptr;
}

std::string OutputBatch::place() {
  const auto failed = [](const Held& h, int error) {
    return "cannot write " + h.path + ": " + std::strerror(error);
  };
  for (Held& h : held_) {
    if (h.in_place) continue;
    if (::rename(h.made.c_str(), h.target.c_str()) != 0) return failed(h, errno);
    h.made.clear();
    h.on_signal.reset();
  }
  // Last what cannot be taken back: the bytes into a FIFO or a device.
  for (Held& h : held_) {
    if (!h.in_place) continue;
    const int from = ::open(h.made.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return failed(h, errno);
    const int to = ::open(h.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    int error = to < 0 ? errno : 0;
    std::vector<char> buffer(1 << 16);
    while (error == 0) {
      const ssize_t n = ::read(from, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) error = errno;
        break;
      }
      if (!write_all(to, {buffer.data(), static_cast<std::size_t>(n)})) error = errno;
    }
    ::close(from);
    if (to >= 0 && ::close(to) != 0 && error == 0) error = errno;
    ::unlink(h.made.c_str());
    h.made.clear();
    h.on_signal.reset();
    if (error != 0) return failed(h, error);
  }
  held_.clear();
  return {};
}

std::string file_identity(const std::string& path) {
  std::string target = path;
  struct stat st {};
  bool exists = false;
  if (!resolve(target, st, exists)) return "path " + path;
  const auto inode = [](const struct stat& s) {
    return std::to_string(s.st_dev) + ":" + std::to_string(s.st_ino);
  };
  if (exists) return "file " + inode(st);
  // Not there yet: its name in the folder it would be made in.
  const std::string folder = folder_of(target);
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return "path " + target;
  return "name " + inode(st) + "/" + target.substr(folder.size());
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, std::string& why, Way way,
                                             Refusal* refusal) {
  Refusal ignored = Refusal::kNone;
  Refusal& kind = refusal != nullptr ? *refusal : ignored;
  kind = Refusal::kSystem;
  std::unique_ptr<OutputFile> out(new OutputFile);
  out->path_ = path;
  out->target_ = path;
  out->way_ = way;
  struct stat st {};
  bool exists = false;
  if (!resolve(out->target_, st, exists)) {
    why = out->fail(errno);
    return nullptr;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    kind = Refusal::kDirectory;
    why = "cannot write " + path + ": it is a directory";
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode) && (open_batch == nullptr || way == Way::kGrowing)) {
    // Not ours to replace: what is written goes into it, as a shell's redirection would.
    out->fd_ = ::open(out->target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out->fd_ < 0) {
      why = out->fail(errno);
      return nullptr;
    }
    kind = Refusal::kNone;
    return out;
  }
  if (way == Way::kGrowing) {
    if (!exists)
      out->fd_ = ::open(out->target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (exists || (out->fd_ < 0 && errno == EEXIST)) {
      kind = Refusal::kExists;
      why = path + " already exists";
      return nullptr;
    }
    if (out->fd_ < 0) {
      why = out->fail(errno);
      return nullptr;
    }
    out->made_ = out->target_;
    kind = Refusal::kNone;
    return out;
  }
  // Replacing a file takes as much as writing into it would.
  if (exists && ::access(out->target_.c_str(), W_OK) != 0) {
    why = out->fail(errno);
    return nullptr;
  }
  out->in_place_ = exists && !S_ISREG(st.st_mode);
  if (out->in_place_) {
    // Held back for the batch's end in a file of its own, where the system keeps such files.
    const char* tmp = std::getenv("TMPDIR");
    out->made_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zmyrk-XXXXXX";
  } else {
    out->made_ = out->target_ + ".XXXXXX";
  }
  // No signal between the file's making and its clean-up's: it would leave the file behind.
  sigset_t all, before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  out->fd_ = ::mkostemp(out->made_.data(), O_CLOEXEC);
  if (out->fd_ >= 0) out->made_on_signal_ = std::make_unique<CleanUpOnSignal>(out->made_);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (out->fd_ < 0) {
    out->made_.clear();
    why = out->fail(errno);
    return nullptr;
  }
  // mkstemp makes the file private: it gets the modes of the file it replaces, or those any
  // new file would get.
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (!out->in_place_ && ::fchmod(out->fd_, mode) != 0) {
    why = out->fail(errno);
    return nullptr;
  }
  kind = Refusal::kNone;
  return out;
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr)
    std::fclose(stream_);
  else if (fd_ >= 0)
    ::close(fd_);
  if (!made_.empty()) ::unlink(made_.c_str());
  made_on_signal_.reset();
}

std::string OutputFile::fail(int error) {
  return "cannot write " + path_ + ": " + std::strerror(error);
}

std::FILE* OutputFile::stream() {
  if (stream_ == nullptr && fd_ >= 0) {
    stream_ = ::fdopen(fd_, "wb");
    if (stream_ == nullptr && error_ == 0) error_ = errno;
  }
  return stream_;
}

bool OutputFile::write(std::string_view bytes) {
  if (error_ == 0 && !write_all(fd_, bytes)) error_ = errno;
  return error_ == 0;
}

bool OutputFile::truncate(std::uint64_t length) {
  // Bytes a stream still holds would land past the cut.
  if (way_ != Way::kGrowing || made_.empty() || fd_ < 0 || stream_ != nullptr) return false;
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0 ||
      ::lseek(fd_, static_cast<off_t>(length), SEEK_SET) < 0)
    return false;
  error_ = 0;
  return true;
}

std::string OutputFile::commit() {
  if (fd_ < 0) return fail(error_ != 0 ? error_ : EBADF);
  int error = error_;
  if (stream_ != nullptr && (std::fflush(stream_) != 0 || std::ferror(stream_)) && error == 0)
    error = errno != 0 ? errno : EIO;
  // The new file's bytes are on the disk before its name is.
  if (error == 0 && !made_.empty() && !in_place_ && ::fsync(fd_) != 0) error = errno;
  const int closed = stream_ != nullptr ? std::fclose(stream_) : ::close(fd_);
  if (closed != 0 && error == 0) error = errno;
  stream_ = nullptr;
  fd_ = -1;
  if (error == 0 && way_ == Way::kWhole && !made_.empty() && open_batch != nullptr) {
    open_batch->held_.push_back(
        {path_, std::exchange(made_, {}), target_, in_place_, std::move(made_on_signal_)});
    return {};
  }
  // The new file's name is taken only now, unless it has grown under its own.
  if (error == 0 && way_ == Way::kWhole && !made_.empty() &&
      ::rename(made_.c_str(), target_.c_str()) != 0)
    error = errno;
  if (error == 0) made_.clear();
  if (!made_.empty()) ::unlink(made_.c_str());
  made_.clear();
  made_on_signal_.reset();
  return error != 0 ? fail(error) : std::string();
}

int finish_standard_output(const char* program, int failure_status) {
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::cout.good() && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", program,
               std::strerror(error != 0 ? error : EIO));
  return failure_status;
}

}  // namespace platform::cli
