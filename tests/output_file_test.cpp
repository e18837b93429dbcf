// How every output file is made: a regular file or none through a new file that takes its place
// only when complete, anything else written into, a symbolic link followed to what it names.
#include "platform/cli/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>

#include "platform/cli/clean_up.h"
#include "platform/cli/ending_signals.h"

namespace {

namespace fs = std::filesystem;
using platform::cli::OutputFile;

// One folder per process, named by its pid. It is emptied before use as well as after, because a
// killed run may have left one under the same pid.
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("zmyrk-output-" + std::to_string(::getpid()));
  Scratch() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string operator/(const std::string& name) const { return (dir / name).string(); }
  // Lists what lies directly in the folder, links under their own names, so comparing it with an
  // exact set also catches a temporary file left behind.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
};

// A file that cannot be opened reads as "", the same as an empty one. On a fifo it blocks until a
// writer opens it and returns once the writing end is closed.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes text to path as a program does; what open or commit said, or "" when all went well.
std::string write(const std::string& path, const std::string& text,
                  OutputFile::Way way = OutputFile::Way::kWhole,
                  OutputFile::Refusal* refusal = nullptr) {
  std::string why;
  const auto file = OutputFile::open(path, why, way, refusal);
  if (!file) return why;
  file->write(text);
  return file->commit();
}

TEST(OutputFile, ARegularFileIsReplacedWholeKeepingItsModes) {
  Scratch s;
  ASSERT_EQ(write(s / "new", "fresh"), "");
  EXPECT_EQ(slurp(s / "new"), "fresh");
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 a new
  // file should get 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(s / "new").permissions(), static_cast<fs::perms>(0666 & ~mask));

  // Differs from what the usual masks give a new file, so finding 0640 after the next commit shows
  // that the modes came from the file replaced.
  fs::permissions(s / "new", static_cast<fs::perms>(0640));
  std::string why;
  {
    const auto file = OutputFile::open(s / "new", why);
    ASSERT_NE(file, nullptr) << why;
    file->write("half");
    EXPECT_EQ(slurp(s / "new"), "fresh") << "the old file stays whole until the commit";
  }  // not committed: as if the program had failed
  EXPECT_EQ(slurp(s / "new"), "fresh");
  EXPECT_EQ(s.names(), std::set<std::string>{"new"});
  ASSERT_EQ(write(s / "new", "second"), "");
  EXPECT_EQ(slurp(s / "new"), "second");
  EXPECT_EQ(fs::status(s / "new").permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(s.names(), std::set<std::string>{"new"});
}

TEST(OutputFile, ASymbolicLinkIsFollowedToWhatItNames) {
  Scratch s;
  fs::create_directory(s.dir / "sub");
  std::ofstream(s / "sub/old") << "old";
  fs::create_symlink("old", s / "sub/to-old");            // relative to the link's folder
  // The target is a full path, and the link it leads to is relative: "old" must be looked up in
  // sub, not in the folder of the first link.
  fs::create_symlink(s / "sub/to-old", s / "to-to-old");  // a chain
  fs::create_symlink("sub/missing", s / "dangling");
  // Names itself, so following it never reaches a file.
  fs::create_symlink("loop", s / "loop");
  ASSERT_EQ(write(s / "to-to-old", "through two links"), "");
  EXPECT_EQ(slurp(s / "sub/old"), "through two links");
  ASSERT_EQ(write(s / "dangling", "made"), "");
  EXPECT_EQ(slurp(s / "sub/missing"), "made");
  for (const char* link : {"sub/to-old", "to-to-old", "dangling"})
    EXPECT_TRUE(fs::is_symlink(s / link)) << link;
  EXPECT_NE(write(s / "loop", "x").find("Too many levels of symbolic links"), std::string::npos);
}

TEST(OutputFile, WhatIsNoRegularFileIsWrittenIntoAndKeptAsItIs) {
  Scratch s;
  ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", s / "to-fifo");
  // Opening a fifo to write waits for a reader, so the reading has to go on in another thread.
  auto reader = std::async(std::launch::async, [&] { return slurp(s / "fifo"); });
  ASSERT_EQ(write(s / "to-fifo", "down the pipe"), "");
  EXPECT_EQ(reader.get(), "down the pipe");
  EXPECT_TRUE(fs::is_fifo(s / "fifo"));
  EXPECT_EQ(s.names(), (std::set<std::string>{"fifo", "to-fifo"}));

  ASSERT_EQ(write("/dev/null", "nothing"), "");
  // Root may replace a device node; it must not.
  EXPECT_EQ(write("/dev/full", "too much"), "cannot write /dev/full: No space left on device");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A batch: each file complete at its commit, none in place before all are; what is written into
// in place waits in TMPDIR and goes last. Dropped unplaced, it leaves everything as it was.
TEST(OutputBatch, PlacesEveryFileOnlyWhenAllAreCompleteAndTheFifoLast) {
  Scratch s;
  fs::create_directory(s.dir / "tmp");
  ::setenv("TMPDIR", (s / "tmp").c_str(), 1);
  std::ofstream(s / "old") << "old";
  ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0);
  const std::set<std::string> before{"fifo", "old", "tmp"};
  {
    platform::cli::OutputBatch batch;
    ASSERT_EQ(write(s / "old", "new"), "");
    ASSERT_EQ(write(s / "fifo", "piped"), "") << "no reader yet: nothing is written into it";
    ASSERT_EQ(write(s / "made", "made"), "");
    EXPECT_EQ(slurp(s / "old"), "old");
    EXPECT_FALSE(fs::exists(s / "made"));
  }  // as when a later output fails
  EXPECT_EQ(slurp(s / "old"), "old");
  EXPECT_EQ(s.names(), before);
  EXPECT_TRUE(fs::is_empty(s.dir / "tmp"));

  platform::cli::OutputBatch batch;
  ASSERT_EQ(write(s / "old", "new"), "");
  ASSERT_EQ(write(s / "fifo", "piped"), "");
  auto reader = std::async(std::launch::async, [&] {
    const std::string got = slurp(s / "fifo");
    return slurp(s / "old") + " before " + got;
  });
  EXPECT_EQ(batch.place(), "");
  EXPECT_EQ(reader.get(), "new before piped");
  EXPECT_EQ(s.names(), before);
  EXPECT_TRUE(fs::is_empty(s.dir / "tmp"));
  ::unsetenv("TMPDIR");
}

// One key per file, however it is named: links, hard links, a name not yet made.
TEST(OutputFile, TheIdentityOfAFileIsTheSameThroughEveryNameOfIt) {
  using platform::cli::file_identity;
  Scratch s;
  std::ofstream(s / "a") << "a";
  fs::create_symlink("a", s / "soft");
  fs::create_hard_link(s / "a", s / "hard");
  fs::create_symlink("new", s / "to-new");
  for (const char* name : {"soft", "hard", "./a"})
    EXPECT_EQ(file_identity(s / name), file_identity(s / "a")) << name;
  EXPECT_EQ(file_identity(s / "to-new"), file_identity(s / "new"));
  EXPECT_EQ(file_identity(s / "new"), file_identity(s.dir.string() + "//./new"));
  EXPECT_NE(file_identity(s / "new"), file_identity(s / "a"));
  EXPECT_NE(file_identity(s / "new"), file_identity(s / "new2"));
}

TEST(OutputFile, WhatCannotBeWrittenIsOneLineNamingThePath) {
  Scratch s;
  std::ofstream(s / "plain") << "x";
  using Refusal = OutputFile::Refusal;
  const struct {
    std::string path, says;
    Refusal kind;
  } cases[] = {
      {s / "", "it is a directory", Refusal::kDirectory},
      {s / "missing/out", "No such file or directory", Refusal::kSystem},
      {s / "plain/out", "Not a directory", Refusal::kSystem},
  };
  for (const auto way : {OutputFile::Way::kWhole, OutputFile::Way::kGrowing})
    for (const auto& c : cases) {
      Refusal kind = Refusal::kNone;
      EXPECT_EQ(write(c.path, "x", way, &kind), "cannot write " + c.path + ": " + c.says) << c.path;
      EXPECT_EQ(kind, c.kind) << c.path;
    }
  EXPECT_EQ(s.names(), std::set<std::string>{"plain"});
}

TEST(OutputFile, AGrowingFileHasItsNameAtOnceNeverOverAnotherAndGoesWhenAWriteFails) {
  Scratch s;
  const auto kGrowing = OutputFile::Way::kGrowing;
  std::string why;
  {
    const auto file = OutputFile::open(s / "log", why, kGrowing);
    ASSERT_NE(file, nullptr) << why;
    file->write("line 1\n");
    EXPECT_EQ(slurp(s / "log"), "line 1\n") << "seen as it grows";
    EXPECT_EQ(file->commit(), "");
  }
  fs::create_symlink("log", s.dir / "to-log");
  for (const char* name : {"log", "to-log"}) {
    auto kind = OutputFile::Refusal::kNone;
    EXPECT_EQ(write(s / name, "again", kGrowing, &kind), s / name + " already exists") << name;
    EXPECT_EQ(kind, OutputFile::Refusal::kExists) << name;
  }
  EXPECT_EQ(slurp(s / "log"), "line 1\n");
  // A write that fails half way (the file may not grow past 4 bytes): nothing is left, unless
  // the file is taken back to what was whole before it (a recording's lines), which stays.
  if (::fork() == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto run = [&] {  // its files closed (and removed where not kept) before _exit
      const auto file = OutputFile::open(s / "cut", why, kGrowing);
      const bool cut = file && !file->write("more than four bytes") && file->error() == EFBIG &&
                       file->commit().ends_with(": File too large");
      const auto kept = OutputFile::open(s / "kept", why, kGrowing);
      const bool whole = kept && kept->write("ab") && !kept->write("cdef") && kept->truncate(2) &&
                         kept->error() == 0 && kept->write("!") && kept->commit().empty();
      const auto whole_file = OutputFile::open(s / "whole", why);
      return cut && whole && whole_file && !whole_file->truncate(0);
    };
    ::_exit(run() ? 0 : 1);
  }
  int status = -1;
  ::wait(&status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slurp(s / "kept"), "ab!");
  EXPECT_EQ(s.names(), (std::set<std::string>{"log", "to-log", "kept"}));
}

// Ctrl+C pressed twice, or a job control that signals the process and then its group: the
// second signal may come while the first one's handler is still removing files, and must not
// end the program before they are gone.
TEST(CleanUpOnSignal, ASecondSignalMidCleanUpStillLeavesNoFile) {
  Scratch s;
  constexpr int kFiles = 60;
  for (int round = 0; round < 20; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      platform::cli::clean_up_on_signals(platform::cli::ending_signals());
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = s / ("half-made-" + std::to_string(i));
        std::ofstream(name) << "x";
        new platform::cli::CleanUpOnSignal(name);  // held until the signal
      }
      (void)!::write(ready[1], "r", 1);
      while (true) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    for (int i = 0; i < 2000; ++i) ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ASSERT_EQ(s.names(), std::set<std::string>{}) << "round " << round;
  }
}

}  // namespace
