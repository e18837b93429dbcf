// Text across the edge of a page's module, one way for every call (apps/web/text.js is the
// page's side): a text comes in as its UTF-8 bytes and their length, NULs and all; a text goes
// out as out_text(), whose pointer the call returns, with answer[0] 1 when the call did what it
// was asked (else 0, the text saying why) and answer[1] the text's length in bytes. The page
// reads the answer before its next call.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace page_text {

// The last text answer.
inline std::string& out_text() {
  static std::string out;
  return out;
}

inline std::string_view text_in(const char* bytes, int length) {
  return {bytes, static_cast<std::size_t>(std::max(0, length))};
}

inline const char* text_out(bool ok, int* answer) {
  const std::string& out = out_text();
  answer[0] = ok ? 1 : 0;
  answer[1] = static_cast<int>(out.size());
  return out.c_str();
}

}  // namespace page_text
