#include "replay/link.h"

#include <nettle/sha2.h>
#include <zlib.h>

#include <array>
#include <limits>

namespace replay {
namespace {

// zlib's words for a status, with its own message when it left one.
std::string zlib_why(const z_stream& z, int status) {
  std::string why = z.msg != nullptr ? z.msg : zError(status);
  return why + " (zlib " + std::to_string(status) + ")";
}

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

// The raw deflate of text (no zlib header), at zlib's default level, as the browsers'
// CompressionStream makes it; false with zlib's why when it cannot.
bool deflate_raw(std::string_view text, std::string& out, std::string& why) {
  if (text.size() > std::numeric_limits<uInt>::max()) {
    why = "it is too large to deflate at once";
    return false;
  }
  z_stream z{};
  if (const int status =
          deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      status != Z_OK) {
    why = zlib_why(z, status);
    return false;
  }
  out.assign(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // deflateBound leaves room for all of it: one call ends the stream, or something is wrong.
  const int status = deflate(&z, Z_FINISH);
  const bool done = status == Z_STREAM_END && z.avail_in == 0;
  if (!done) why = zlib_why(z, status == Z_OK ? Z_BUF_ERROR : status);
  out.resize(done ? z.total_out : 0);
  deflateEnd(&z);
  return done;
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

std::string link_to(std::string_view recording, std::uint32_t seconds, std::string_view base,
                    std::string* why) {
  std::string deflated, zlib;
  if (!deflate_raw(recording, deflated, zlib)) {
    if (why != nullptr) *why = "cannot deflate its keys: " + zlib;
    return {};
  }
  return std::string(base) + "#keys=" + to_base64url(deflated) + "&time=" + std::to_string(seconds);
}

bool read_link(std::string_view link, LinkedGame& out, std::string& why) {
  std::string bytes;
  if (!read_link_fields(link, bytes, out.seconds, why)) return false;
  out.text.clear();
  why = inflate_raw(bytes, out.text);
  return why.empty();
}

std::string game_id(std::string_view text, std::uint32_t seconds) {
  const std::string material = game_id_text(text, seconds);
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, material.size(), reinterpret_cast<const std::uint8_t*>(material.data()));
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest;
  sha256_digest(&ctx, digest.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t b : digest) hex += kHex[b >> 4], hex += kHex[b & 15];
  return hex;
}

}  // namespace replay
