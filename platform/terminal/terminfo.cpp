#include "platform/terminal/terminfo.h"

#include <unistd.h>

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace platform::terminal {

namespace {

// tigetstr answers (char*)-1 for a name that is not a string capability and null for one the
// entry lacks.
const char* capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

// Delay padding ("$<5>") is for tputs to turn into waiting; written raw it would show.
std::string without_padding(const char* s) {
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

TerminfoFacts look_up_terminal(const char* term) {
  TerminfoFacts facts;
  int status = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    set_curterm(previous);
    return facts;
  }
  facts.known = true;
  facts.addressable = capability("cup") != nullptr;
  facts.colours = tigetnum("colors");
  facts.pairs = tigetnum("pairs");
  del_curterm(set_curterm(previous));
  return facts;
}

std::string crash_reset_string() {
  std::string reset;
  for (const char* name : {"sgr0", "op", "cnorm", "rmcup"})
    if (const char* s = capability(name)) reset += without_padding(s);
  return reset;
}

}  // namespace platform::terminal
