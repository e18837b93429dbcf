// Every file the programs write (pictures, text, sound, recordings) is made the same way, so a
// file that is not ours is never replaced and a failure never leaves half a file:
//   - a regular file, or no file: the bytes go to a new file beside it, which takes its place
//     only once it is complete (an old file stays whole until then, and keeps its modes); or,
//     for a file that grows as it is written, a new file under its own name, never over one;
//   - anything else (a FIFO, a device such as /dev/null or a terminal): written into in place;
//   - a symbolic link: the same for the file it points to, the link itself left alone.
// A program that writes several files at once makes them all or none (OutputBatch). And
// standard output, checked once all is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/clean_up.h"

namespace platform::cli {

class OutputFile {
 public:
  enum class Way {
    kWhole,  // the file appears once complete, over a regular file already there
    // The file is made at once under its name, never over an existing one, so that it can be
    // watched as it grows and whatever ends the program leaves what was written: a recording.
    kGrowing,
  };

  // Why open gave no file, for a caller that answers one kind its own way.
  enum class Refusal {
    kNone,       // it opened
    kDirectory,  // the path names a directory
    kExists,     // kGrowing, and there is a file of that name already
    kSystem,     // the system said no: a missing folder, no permission, a full disk...
  };
  // Opens where the bytes for path go; null with one line (naming the path) when it cannot:
  // "cannot write PATH: it is a directory", "PATH already exists" for kGrowing, "cannot write
  // PATH: WHY" for the rest. refusal, when given, is told which of them it was.
  static std::unique_ptr<OutputFile> open(const std::string& path, std::string& why,
                                          Way way = Way::kWhole, Refusal* refusal = nullptr);
  // Unless committed, the new file is removed again.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The file to write to, unbuffered; or a stdio stream over it, made on first use.
  int fd() const { return fd_; }
  std::FILE* stream();
  // Writes all of bytes to fd(); false when it could not (commit then says why).
  bool write(std::string_view bytes);
  // The errno of the first write that failed, or 0.
  int error() const { return error_; }
  // A growing file back to its first `length` bytes, the failed write forgotten, so that what was
  // written whole before it is kept (a recording cut by a full disk keeps its whole lines). False,
  // the failure kept, for a file written in place or when the system says no.
  bool truncate(std::uint64_t length);
  // Completes the file: flushed, synced and put in place (while an OutputBatch is open, kWhole
  // files are put in place by the batch instead). An empty string, or one line (naming the
  // path) that says why not; the new file is removed then.
  std::string commit();
  // The path as given.
  const std::string& path() const { return path_; }

 private:
  OutputFile() = default;
  std::string fail(int error);
  friend class OutputBatch;

  std::string path_;    // as given, for messages
  std::string target_;  // the file the path stands for, past any symbolic links
  // The new file (beside target_, or target_ itself; in TMPDIR for a target written in place
  // while a batch is open), or empty when written into target_.
  std::string made_;
  bool in_place_ = false;  // target_ is no regular file: made_ is copied into it
  // The new file beside target_, which a signal that ends the program must not leave there.
  std::unique_ptr<CleanUpOnSignal> made_on_signal_;
  Way way_ = Way::kWhole;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  int error_ = 0;  // the first failed write's errno
};

// The outputs of one run of a program, made all or none. While a batch is open, a kWhole file
// is complete at its commit (flushed and synced) but takes its place only at place(), with the
// rest; one written into in place (a FIFO, a device, a terminal) collects its bytes in a new
// file in TMPDIR meanwhile and is written into last, once every other file is in place. A
// batch that ends without place() removes every file it holds, and the old ones stay as they
// were. One batch at a time.
class OutputBatch {
 public:
  OutputBatch();
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Puts the files committed meanwhile in place, in the order of their commits, then writes
  // those in place. An empty string, or the first failure in one line naming its path (the
  // files placed before it stay; the batch removes the rest).
  std::string place();

 private:
  struct Held;
  std::vector<Held> held_;
  friend class OutputFile;
};

// The file path stands for, past any symbolic links, whether or not it exists yet: two paths
// with the same identity are the same file (the same inode, or the same name in the same
// folder). A path that cannot be looked at is its own identity.
std::string file_identity(const std::string& path);

// The status a program ends with once all it wrote to standard output (the C++ and the C
// streams) is flushed: 0, or failure_status after "PROGRAM: cannot write standard output: why"
// on standard error when it did not arrive (a full disk, /dev/full, a closed pipe).
int finish_standard_output(const char* program, int failure_status);

}  // namespace platform::cli
