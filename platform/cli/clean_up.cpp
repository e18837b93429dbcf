#include "platform/cli/clean_up.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform::cli {
namespace {

// The handler reads only these: fixed slots, each taken and given back with atomics, so a
// signal that comes while one is being filled in or given back sees it whole or not at all.
constexpr int kSlots = 64;
constexpr std::size_t kLongestPath = 4096;
enum Held : int { kFree, kFilling, kFile, kProcess };
struct Slot {
  std::atomic<int> held{kFree};
  char file[kLongestPath];
  pid_t process = 0;
};
Slot g_slots[kSlots];

int take_slot() {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].held.compare_exchange_strong(expected, kFilling)) return i;
  }
  return -1;
}

void on_signal(int sig) {
  const int saved = errno;
  // The helpers first, and gone before any file is: one still running (killed, but not yet
  // dead) could open a file by its name again after it was removed, and leave it behind.
  for (Slot& s : g_slots)
    if (s.held.load() == kProcess) ::kill(s.process, SIGKILL);
  for (Slot& s : g_slots)
    if (s.held.load() == kProcess)
      while (::waitpid(s.process, nullptr, 0) < 0 && errno == EINTR) {
      }
  for (Slot& s : g_slots)
    if (s.held.load() == kFile) ::unlink(s.file);
  errno = saved;
  // The default action only now, not at the handler's entry (SA_RESETHAND): a second signal
  // sent meanwhile would find it and end the program at once, files left, though blocked here.
  // Raised while blocked, the signal ends the program as the handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);
}

}  // namespace

CleanUpOnSignal::CleanUpOnSignal(const std::string& file) {
  if (file.size() >= kLongestPath || (slot_ = take_slot()) < 0) return;
  std::memcpy(g_slots[slot_].file, file.c_str(), file.size() + 1);
  g_slots[slot_].held.store(kFile);
}

CleanUpOnSignal::CleanUpOnSignal(pid_t process) {
  if (process <= 0 || (slot_ = take_slot()) < 0) return;
  g_slots[slot_].process = process;
  g_slots[slot_].held.store(kProcess);
}

CleanUpOnSignal::~CleanUpOnSignal() {
  if (slot_ >= 0) g_slots[slot_].held.store(kFree);
}

bool clean_up_on_signals(std::span<const int> signals) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  action.sa_flags = 0;
  ::sigemptyset(&action.sa_mask);
  for (const int sig : signals) ::sigaddset(&action.sa_mask, sig);
  for (const int sig : signals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) return false;
    if (old.sa_handler == SIG_IGN) continue;
    if (::sigaction(sig, &action, nullptr) != 0) return false;
  }
  return true;
}

}  // namespace platform::cli
