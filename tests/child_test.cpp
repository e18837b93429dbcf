// A helper program fed through numbered pipes (platform/cli/child.h): what it reads at its own
// descriptor numbers arrives whole, and how it ended comes back as the one line a failure says.
#include "platform/cli/child.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::cli::Child;

// Writes all of text into the child's input i, reading its errors meanwhile.
void feed(Child& child, std::size_t i, std::string_view text) {
  while (!text.empty()) {
    pollfd fds[2] = {{child.input(i), POLLOUT, 0}, {child.errors(), POLLIN, 0}};
    ASSERT_GE(::poll(fds, 2, 5000), 0);
    if (fds[1].revents != 0) child.read_errors();
    if (fds[0].revents & POLLOUT) {
      const ssize_t n = ::write(child.input(i), text.data(), text.size());
      ASSERT_TRUE(n > 0 || errno == EAGAIN) << "errno " << errno;
      if (n > 0) text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
}

TEST(Child, ItsInputsArriveAtTheirNumbersAndItsEndIsOneLine) {
  // The child checks what came at fds 3 and 4 (a megabyte, more than a pipe holds) and ends
  // with the status its last words say.
  const std::string check =
      "a=$(wc -c <&3); b=$(cat <&4); echo \"read $a\" >&2; echo \"and $b\" >&2; "
      "[ \"$a\" = 1048576 ] && [ \"$b\" = four ] || exit 3";
  const int fds[] = {3, 4};
  const struct {
    std::string four;  // what goes to fd 4
    std::string want;  // what wait() says
  } cases[] = {{"four", ""}, {"five", "sh failed (status 3): and five"}};
  for (const auto& c : cases) {
    std::string why;
    auto child = Child::spawn("sh", {"/bin/sh", "-c", check}, fds, why);
    ASSERT_NE(child, nullptr) << why;
    feed(*child, 0, std::string(1 << 20, 'x'));
    child->close_input(0);
    feed(*child, 1, c.four);
    EXPECT_EQ(child->wait(), c.want);
  }
}

TEST(Child, AProgramThatIsNotThereOrIsKilledSaysSo) {
  std::string why;
  auto missing = Child::spawn("nothing", {"/nonexistent/nothing"}, {}, why);
  ASSERT_NE(missing, nullptr) << why;
  EXPECT_EQ(missing->wait(), "nothing could not be run");
  auto killed = Child::spawn("sh", {"/bin/sh", "-c", "kill -9 $$"}, {}, why);
  ASSERT_NE(killed, nullptr) << why;
  EXPECT_EQ(killed->wait(), "sh failed (signal 9)");
}

}  // namespace
