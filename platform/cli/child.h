// A helper program run beside this one and fed through pipes (ffmpeg for a video): it finds
// each input at a file descriptor number of its own (3, 4, ...), its standard input and output
// are /dev/null, and what it says on its standard error is kept for the one line of a failure.
// A signal that ends this program ends the child too (clean_up.h); a write to a child that has
// stopped reading fails with EPIPE instead of ending this program.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/cli/clean_up.h"

namespace platform::cli {

class Child {
 public:
  // Runs the program at args[0] (a path, not looked up) with args, one pipe for each number in
  // input_fds. Null and why (one line) when it cannot be started; a program that is not there
  // or cannot be run is found by wait() ("NAME could not be run").
  static std::unique_ptr<Child> spawn(const std::string& name, const std::vector<std::string>& args,
                                      std::span<const int> input_fds, std::string& why);
  // A child still running is killed and waited for.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The writing end of the i-th input pipe (non-blocking), or -1 once closed.
  int input(std::size_t i) const { return inputs_[i]; }
  void close_input(std::size_t i);
  // The reading end of its standard error (non-blocking), or -1 once it has ended; read it
  // with read_errors() when poll says so.
  int errors() const { return errors_; }
  void read_errors();
  // Closes what is left of the inputs and waits for the end. An empty string when it ended
  // with status 0, else one line: "NAME failed (status 1): its last line of errors".
  std::string wait();

 private:
  Child() = default;
  std::string name_;
  pid_t pid_ = 0;
  std::unique_ptr<CleanUpOnSignal> on_signal_;
  std::vector<int> inputs_;
  int errors_ = -1;
  std::string error_text_;
  struct sigaction old_pipe_ {};
  bool pipe_ignored_ = false;
};

}  // namespace platform::cli
