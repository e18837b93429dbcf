// Boards on disk checked as zmyrk-replay --board checks them: board files, recordings and the
// kept games' folder, every entry replayed on the machine's cores.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "replay/board.h"

namespace replay {

// Checks and ranks every entry of the files at paths, in their order: a board file gives a row
// for each of its entries (one saying why for a line that holds no game), a recording one row
// named by its file name, a folder one for each game kept in it (as zmyrk names them).
// A recording is a file whose first line is a recording's header ("# zmyrk-replay --time N") or
// whose first line that is neither blank nor a comment begins with a digit, as a key line does;
// any other file is a board ("-": the board on standard input). False with why (one line, naming
// the file) when a file cannot be read at all. Entries are replayed on workers threads at once.
bool check_board_files(const std::vector<std::string>& paths, std::string_view playing,
                       unsigned workers, std::vector<BoardRow>& rows, std::string& why);

// As many workers as the machine has cores, at most 8.
unsigned board_workers();

}  // namespace replay
