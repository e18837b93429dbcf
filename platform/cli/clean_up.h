// What a signal that ends a program must not leave behind: the new file of an output not yet
// in place (the output would stay half made beside its name), a helper process still working
// for the program. A program that does not catch the ending signals itself calls
// clean_up_on_signals once; from then on such a signal removes every file and ends every
// process a CleanUpOnSignal holds, and then ends the program by that very signal.
#pragma once

#include <sys/types.h>

#include <span>
#include <string>

namespace platform::cli {

class CleanUpOnSignal {
 public:
  // A file to remove; a path too long to keep, or more of them at once than there is room for
  // (dozens), is left to the program's own clean-up.
  explicit CleanUpOnSignal(const std::string& file);
  // A process to kill (SIGKILL).
  explicit CleanUpOnSignal(pid_t process);
  // No longer: the file is in place or removed, the process waited for.
  ~CleanUpOnSignal();
  CleanUpOnSignal(const CleanUpOnSignal&) = delete;
  CleanUpOnSignal& operator=(const CleanUpOnSignal&) = delete;

 private:
  int slot_ = -1;
};

// Catches the signals (but one the program was started ignoring, which stays ignored). False
// when a handler cannot be set.
bool clean_up_on_signals(std::span<const int> signals);

}  // namespace platform::cli
