#include "platform/cli/child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform::cli {
namespace {

// What the child said last is kept for the one line of a failure.
constexpr std::size_t kMostErrorText = 4096;
// Every number the inputs go to is below this one.
constexpr int kAboveInputs = 64;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The last non-empty line of a text.
std::string last_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const auto from = text.find_last_of("\r\n");
  return std::string(from == std::string_view::npos ? text : text.substr(from + 1));
}

}  // namespace

std::unique_ptr<Child> Child::spawn(const std::string& name, const std::vector<std::string>& args,
                                    std::span<const int> input_fds, std::string& why) {
  std::unique_ptr<Child> child(new Child);
  child->name_ = name;
  // Both ends of every pipe: [0] the child's, [1] ours; the last pair is the standard error's,
  // the other way round.
  std::vector<int> ends;
  const auto fail = [&](const std::string& what) {
    why = what + ": " + std::strerror(errno);
    for (int& fd : ends) close_fd(fd);
    return nullptr;
  };
  for (std::size_t i = 0; i <= input_fds.size(); ++i) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return fail("a pipe for " + name);
    if (i == input_fds.size()) std::swap(pipe[0], pipe[1]);
    ends.insert(ends.end(), {pipe[0], pipe[1]});
  }
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  child->pid_ = ::fork();
  if (child->pid_ < 0) return fail("cannot start " + name);
  if (child->pid_ == 0) {
    // Above every number the inputs go to, then into place.
    int moved[kAboveInputs];
    const std::size_t pipes = ends.size() / 2;
    for (std::size_t i = 0; i < pipes; ++i)
      if ((moved[i] = ::fcntl(ends[2 * i], F_DUPFD_CLOEXEC, kAboveInputs)) < 0) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(moved[pipes - 1], 2) < 0)
      ::_exit(127);
    for (std::size_t i = 0; i + 1 < pipes; ++i)
      if (::dup2(moved[i], input_fds[i]) < 0) ::_exit(127);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  child->on_signal_ = std::make_unique<CleanUpOnSignal>(child->pid_);
  for (std::size_t i = 0; i < ends.size(); i += 2) {
    close_fd(ends[i]);
    ::fcntl(ends[i + 1], F_SETFL, ::fcntl(ends[i + 1], F_GETFL) | O_NONBLOCK);
    if (i + 2 < ends.size())
      child->inputs_.push_back(ends[i + 1]);
    else
      child->errors_ = ends[i + 1];
  }
  // A write to a child that has stopped must fail, not end this program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  child->pipe_ignored_ = ::sigaction(SIGPIPE, &ignore, &child->old_pipe_) == 0;
  return child;
}

Child::~Child() {
  for (int& fd : inputs_) close_fd(fd);
  close_fd(errors_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  on_signal_.reset();
  if (pipe_ignored_) ::sigaction(SIGPIPE, &old_pipe_, nullptr);
}

void Child::close_input(std::size_t i) {
  close_fd(inputs_[i]);
}

void Child::read_errors() {
  char buf[1024];
  const ssize_t n = ::read(errors_, buf, sizeof buf);
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) close_fd(errors_);
    return;
  }
  error_text_.append(buf, static_cast<std::size_t>(n));
  if (error_text_.size() > kMostErrorText)
    error_text_.erase(0, error_text_.size() - kMostErrorText);
}

std::string Child::wait() {
  if (pid_ <= 0) return {};
  for (int& fd : inputs_) close_fd(fd);
  if (errors_ >= 0) ::fcntl(errors_, F_SETFL, ::fcntl(errors_, F_GETFL) & ~O_NONBLOCK);
  while (errors_ >= 0) read_errors();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
  on_signal_.reset();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string why = WIFEXITED(status) && WEXITSTATUS(status) == 127
                        ? name_ + " could not be run"
                        : name_ + " failed (" +
                              (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                                 : "signal " + std::to_string(WTERMSIG(status))) +
                              ")";
  if (const std::string said = last_line(error_text_); !said.empty()) why += ": " + said;
  return why;
}

}  // namespace platform::cli
