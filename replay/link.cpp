#include "replay/link.h"

#include <nettle/sha2.h>
#include <zlib.h>

#include <array>
#include <charconv>

namespace replay {
namespace {

constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string to_base64url(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kBase64Url[(bits >> count) & 63];
    }
  }
  if (count > 0) out += kBase64Url[(bits << (6 - count)) & 63];
  return out;
}

bool from_base64url(std::string_view text, std::string& out) {
  if (text.size() % 4 == 1) return false;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t value = kBase64Url.find(c);
    if (value == std::string_view::npos) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return true;
}

std::string deflate_raw(std::string_view text) {
  z_stream z{};
  // Raw deflate (no zlib header), at zlib's default level, as the browsers' CompressionStream.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The inflated text, or why not: "" when it is done.
std::string inflate_raw(std::string_view bytes, std::string& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return "its keys could not be inflated";
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::array<char, 1 << 16> chunk;
  std::string why;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t made = chunk.size() - z.avail_out;
    if (out.size() + made > kMaxLinkText) {
      why = "its keys inflate to more than 4 MiB";
      break;
    }
    out.append(chunk.data(), made);
    if (status == Z_STREAM_END) {
      if (z.avail_in != 0) why = "its keys are not deflated text (bytes after the end)";
      break;
    }
    if (status != Z_OK || (made == 0 && z.avail_in == 0)) {
      why = "its keys are not deflated text";
      break;
    }
  }
  inflateEnd(&z);
  return why;
}

}  // namespace

std::string link_to(std::string_view recording, std::uint32_t seconds, std::string_view base) {
  return std::string(base) + "#keys=" + to_base64url(deflate_raw(recording)) +
         "&time=" + std::to_string(seconds);
}

bool read_link(std::string_view link, LinkedGame& out, std::string& why) {
  const std::size_t hash = link.find('#');
  if (hash == std::string_view::npos) {
    why = "it is no link: there is no '#' in it";
    return false;
  }
  std::string_view fragment = link.substr(hash + 1);
  std::string_view keys, time;
  bool has_keys = false, has_time = false;
  while (!fragment.empty()) {
    const std::size_t amp = fragment.find('&');
    const std::string_view field = fragment.substr(0, amp);
    fragment = amp == std::string_view::npos ? std::string_view{} : fragment.substr(amp + 1);
    const std::size_t eq = field.find('=');
    const std::string_view name = field.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? "" : field.substr(eq + 1);
    if (name == "keys" && !has_keys) keys = value, has_keys = true;
    if (name == "time" && !has_time) time = value, has_time = true;
  }
  if (!has_keys) {
    why = "it is no link to a game: there are no keys after its '#'";
    return false;
  }
  out.seconds = 0;
  if (has_time) {
    const auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), out.seconds);
    if (time.empty() || time[0] == '-' || time[0] == '+' || ec != std::errc{} ||
        end != time.data() + time.size()) {
      why = "its time is not a whole second from 0 to 4294967295";
      return false;
    }
  }
  std::string bytes;
  if (!from_base64url(keys, bytes)) {
    why = "its keys are not base64url text";
    return false;
  }
  out.text.clear();
  why = inflate_raw(bytes, out.text);
  return why.empty();
}

std::string game_id(std::string_view text, std::uint32_t seconds) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  const auto add = [&](std::string_view s) {
    sha256_update(&ctx, s.size(), reinterpret_cast<const std::uint8_t*>(s.data()));
  };
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    const std::size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos || line[first] == '#') continue;
    add(line);
    add("\n");
  }
  add("time " + std::to_string(seconds) + "\n");
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest;
  sha256_digest(&ctx, digest.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t b : digest) hex += kHex[b >> 4], hex += kHex[b & 15];
  return hex;
}

}  // namespace replay
