#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/cli/ending_signals.h"

namespace platform::terminal {

namespace {

// Synchronous faults: by the time the handler runs nothing else can be trusted to.
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

volatile std::sig_atomic_t g_ending = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_continued = 0;
int g_pipe[2] = {-1, -1};
bool g_can_stop = true;

termios g_saved{};
char g_reset[512];
std::size_t g_reset_size = 0;

struct Saved {
  int signal;
  struct sigaction action;
};
std::array<Saved, NSIG> g_previous{};  // each signal at most once
std::size_t g_previous_count = 0;
bool g_installed = false;

void wake() {
  const char byte = 1;
  // A full pipe already holds a wake-up; losing this byte loses nothing.
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
}

void on_ending(int sig) {
  const int saved_errno = errno;
  if (g_ending == 0) g_ending = sig;
  wake();
  errno = saved_errno;
}

void note(volatile std::sig_atomic_t& flag) {
  const int saved_errno = errno;
  flag = 1;
  wake();
  errno = saved_errno;
}

void on_resize(int) {
  note(g_resized);
}

void on_stop(int) {
  note(g_stop);
}

void on_continue(int) {
  note(g_continued);
}

// True once after the flag was noted.
bool take(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

void on_crash(int sig) {
  // Installed with SA_RESETHAND: raising the signal again kills the process with its own status.
  // The reset is written under our modes, then the saved ones come back once it is out: with
  // the shell's flow control back first, a Ctrl+S typed ahead would hold the write for good.
  std::size_t done = 0;
  while (done < g_reset_size) {
    const ssize_t n = write(STDOUT_FILENO, g_reset + done, g_reset_size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved);
  raise(sig);
}

void set_handler(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  Saved& saved = g_previous[g_previous_count++];
  saved.signal = sig;
  sigaction(sig, &action, &saved.action);
}

}  // namespace

bool install_signal_handlers(const termios& saved, std::string_view reset) {
  if (g_installed) return true;
  if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  g_saved = saved;
  g_reset_size = std::min(reset.size(), sizeof g_reset - 1);
  std::memcpy(g_reset, reset.data(), g_reset_size);
  g_ending = 0;
  g_resized = 0;
  g_stop = 0;
  g_continued = 0;
  g_previous_count = 0;
  // SA_RESTART is left out on purpose: a poll or read of the game's thread that the signal
  // interrupts returns at once.
  for (const int sig : cli::ending_signals())
    if (!cli::started_ignored(sig)) set_handler(sig, on_ending, 0);
  set_handler(SIGWINCH, on_resize, 0);
  g_can_stop = !cli::started_ignored(SIGTSTP);
  if (g_can_stop) set_handler(SIGTSTP, on_stop, 0);
  set_handler(SIGCONT, on_continue, 0);
  for (const int sig : kCrashSignals) set_handler(sig, on_crash, SA_RESETHAND | SA_NODEFER);
  g_installed = true;
  return true;
}

void remove_signal_handlers() {
  if (!g_installed) return;
  for (std::size_t i = g_previous_count; i-- > 0;)
    sigaction(g_previous[i].signal, &g_previous[i].action, nullptr);
  g_previous_count = 0;
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_installed = false;
}

int signal_wake_fd() {
  return g_pipe[0];
}

void drain_signal_wakes() {
  char sink[64];
  while (read(g_pipe[0], sink, sizeof sink) > 0) {
  }
}

int ending_signal() {
  return g_ending;
}

bool take_resize() {
  return take(g_resized);
}

bool take_stop_request() {
  return take(g_stop);
}

bool take_continued() {
  return take(g_continued);
}

bool can_stop() {
  return g_can_stop;
}

void stop_until_continued() {
  if (!g_can_stop) return;
  // The default action of SIGTSTP stops every thread; it is let through for this one signal.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t only_tstp, before;
  sigemptyset(&only_tstp);
  sigaddset(&only_tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &only_tstp, &before);
  // The whole process group, as the terminal's suspend key would: a wrapper that started the
  // game (sh -c, script) stops with it and the shell sees one job stop. In an orphaned process
  // group the kernel drops the signal, as it would have dropped the key's, and this returns at
  // once.
  kill(0, SIGTSTP);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  g_stop = 0;
}

}  // namespace platform::terminal
