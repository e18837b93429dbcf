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
    // "a$<5>b" gives "ab": p lands on the '>' and the loop's own step passes it. A "$<" that is
    // never closed is copied as ordinary text.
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

std::string string_of(const char* name) {
  const char* s = capability(name);
  return s != nullptr ? without_padding(s) : std::string();
}

bool flag(const char* name) {
  return tigetflag(name) > 0;
}

// A parameterised capability with its parameters filled in, or empty without the capability.
template <typename... Args>
std::string filled(const std::string& templ, Args... args) {
  if (templ.empty()) return {};
  const char* s = tiparm(templ.c_str(), static_cast<int>(args)...);  // tiparm reads ints
  return s != nullptr ? without_padding(s) : std::string();
}

}  // namespace

text::TerminalStrings running_terminal_strings() {
  text::TerminalStrings t;
  const std::string cup = string_of("cup");
  t.move = [cup](int row, int column) { return filled(cup, row, column); };
  if (const std::string hpa = string_of("hpa"); !hpa.empty())
    t.to_column = [hpa](int column) { return filled(hpa, column); };
  if (const std::string vpa = string_of("vpa"); !vpa.empty())
    t.to_row = [vpa](int row) { return filled(vpa, row); };
  const std::string setaf = string_of("setaf");
  const std::string setab = string_of("setab");
  t.foreground = [setaf](short colour) { return filled(setaf, colour); };
  t.background = [setab](short colour) { return filled(setab, colour); };
  if (const std::string ech = string_of("ech"); !ech.empty())
    t.blank_cells = [ech](int count) { return filled(ech, count); };
  t.left = string_of("cub1");
  t.normal = string_of("sgr0");
  t.default_colours = string_of("op");
  t.bold = string_of("bold");
  t.clear = string_of("clear");
  t.hide_cursor = string_of("civis");
  t.show_cursor = string_of("cnorm");
  t.erase_paints_background = flag("bce");
  t.last_cell_scrolls = flag("am") && !flag("xenl");
  return t;
}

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
  // set_curterm returns the terminal it replaces, so this restores the previous one and frees the
  // one setupterm made. The capabilities must be read before it.
  del_curterm(set_curterm(previous));
  return facts;
}

std::string crash_reset_string() {
  std::string reset;
  // rmcup comes last, so attributes and colours are already reset when the normal screen returns.
  // A capability the terminal lacks adds nothing.
  for (const char* name : {"sgr0", "op", "cnorm", "rmcup"})
    if (const char* s = capability(name)) reset += without_padding(s);
  return reset;
}

}  // namespace platform::terminal
