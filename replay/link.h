// A game as a link: the address the page plays it from, written and read as the page's Share
// and its player do, and the id a board knows a game by.
//
//   index.html#keys=K&time=N
//
// K is the recording's text raw-deflated and written in base64url without padding, N the start
// second of the game's clock. Anything may stand before the '#' (the page's address); other
// fields after it (the page's speed and moment) are the player's, not the game's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace replay {

// The alphabet of a link's keys (base64url, no padding).
inline constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// What a link's keys may inflate to; more is refused, so a small bomb stays small.
inline constexpr std::size_t kMaxLinkText = 4 << 20;

// The link of a recording, its bytes exactly, after base ("index.html" unless told). Empty, with
// why ("cannot deflate its keys: ..."), when zlib fails: never a link that holds other keys.
std::string link_to(std::string_view recording, std::uint32_t seconds,
                    std::string_view base = "index.html", std::string* why = nullptr);

struct LinkedGame {
  std::string text;  // the recording, as the link carries it
  std::uint32_t seconds = 0;
};
// The game a link holds; false with why it holds none, in one line ("it is no link: ...",
// "its keys are not deflated text", ...).
bool read_link(std::string_view link, LinkedGame& out, std::string& why);

// The id of a game: the SHA-256, in hexadecimal, of its key lines (its keys as a key script
// writes them, platform::script::key_lines; for text that is no key script, every line that is
// neither blank nor a comment, each with its newline) and "time N\n" for its start second. A
// game is the same game wherever it is kept: with or without its comments and screen lines, its
// lines ended by CRLF or spaced otherwise.
std::string game_id(std::string_view text, std::uint32_t seconds);

// Apart, for the page, which inflates and hashes with the browser's own streams and digests:
// read_link up to the inflating (bytes: the keys still deflated), and what game_id hashes.
bool read_link_fields(std::string_view link, std::string& bytes, std::uint32_t& seconds,
                      std::string& why);
std::string game_id_text(std::string_view text, std::uint32_t seconds);

}  // namespace replay
