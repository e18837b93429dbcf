#include "replay/mkv_stream.h"

#include <bit>
#include <initializer_list>

namespace replay {
namespace {

// The elements written, by their Matroska IDs.
enum Id : std::uint32_t {
  kEbml = 0x1A45DFA3,
  kEbmlVersion = 0x4286,
  kEbmlReadVersion = 0x42F7,
  kEbmlMaxIdLength = 0x42F2,
  kEbmlMaxSizeLength = 0x42F3,
  kDocType = 0x4282,
  kDocTypeVersion = 0x4287,
  kDocTypeReadVersion = 0x4285,
  kSegment = 0x18538067,
  kInfo = 0x1549A966,
  kTimestampScale = 0x2AD7B1,
  kMuxingApp = 0x4D80,
  kWritingApp = 0x5741,
  kTracks = 0x1654AE6B,
  kTrackEntry = 0xAE,
  kTrackNumber = 0xD7,
  kTrackUid = 0x73C5,
  kTrackType = 0x83,
  kCodecId = 0x86,
  kVideo = 0xE0,
  kPixelWidth = 0xB0,
  kPixelHeight = 0xBA,
  kColourSpace = 0x2EB524,
  kAudio = 0xE1,
  kSamplingFrequency = 0xB5,
  kChannels = 0x9F,
  kBitDepth = 0x6264,
  kCluster = 0x1F43B675,
  kTimestamp = 0xE7,
  kSimpleBlock = 0xA3,
  kBlockGroup = 0xA0,
  kBlock = 0xA1,
  kBlockDuration = 0x9B,
  kFlagDefault = 0x88,
};

// A block's time is a signed 16-bit count of milliseconds from its cluster's.
constexpr std::uint64_t kMostInCluster = 30'000;
constexpr std::uint64_t kUnknownSize = 0x01FF'FFFF'FFFF'FFFF;

// An element ID, written as it is (its length is in its first byte).
void put_id(std::string& out, std::uint32_t id) {
  for (int shift = 24; shift >= 0; shift -= 8)
    if (id >> shift != 0) out += static_cast<char>(id >> shift & 0xFF);
}

// A size as the shortest variable-length integer (all ones is kept for "unknown").
void put_size(std::string& out, std::uint64_t size) {
  if (size == kUnknownSize) {
    out += '\x01';
    out.append(7, '\xFF');
    return;
  }
  int length = 1;
  while (length < 8 && size >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
  const std::uint64_t coded = size | std::uint64_t{1} << (7 * length);
  for (int i = length - 1; i >= 0; --i) out += static_cast<char>(coded >> (8 * i) & 0xFF);
}

std::string element(std::uint32_t id, const std::string& body) {
  std::string out;
  put_id(out, id);
  put_size(out, body.size());
  return out + body;
}

std::string uint_element(std::uint32_t id, std::uint64_t value) {
  std::string body;
  for (int shift = 56; shift >= 0; shift -= 8)
    if (value >> shift != 0 || shift == 0 || !body.empty())
      body += static_cast<char>(value >> shift & 0xFF);
  return element(id, body);
}

std::string float_element(std::uint32_t id, double value) {
  std::string body;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8) body += static_cast<char>(bits >> shift & 0xFF);
  return element(id, body);
}

std::string elements(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) out += part;
  return out;
}

}  // namespace

std::string MkvStream::head(int width, int height, int sample_rate, bool subtitles) {
  const std::string ebml = element(
      kEbml, elements({uint_element(kEbmlVersion, 1), uint_element(kEbmlReadVersion, 1),
                       uint_element(kEbmlMaxIdLength, 4), uint_element(kEbmlMaxSizeLength, 8),
                       element(kDocType, "matroska"), uint_element(kDocTypeVersion, 4),
                       uint_element(kDocTypeReadVersion, 2)}));
  // Times in milliseconds.
  const std::string info = element(
      kInfo, elements({uint_element(kTimestampScale, 1'000'000),
                       element(kMuxingApp, "zmyrk-replay"), element(kWritingApp, "zmyrk-replay")}));
  const std::string video =
      elements({uint_element(kPixelWidth, static_cast<std::uint64_t>(width)),
                uint_element(kPixelHeight, static_cast<std::uint64_t>(height)),
                element(kColourSpace, "I420")});
  const std::string pictures = element(
      kTrackEntry, elements({uint_element(kTrackNumber, kPictures),
                             uint_element(kTrackUid, kPictures), uint_element(kTrackType, 1),
                             element(kCodecId, "V_UNCOMPRESSED"), element(kVideo, video)}));
  const std::string audio = elements({float_element(kSamplingFrequency, sample_rate),
                                      uint_element(kChannels, 1), uint_element(kBitDepth, 16)});
  const std::string sound =
      element(kTrackEntry, elements({uint_element(kTrackNumber, kSound),
                                     uint_element(kTrackUid, kSound), uint_element(kTrackType, 2),
                                     element(kCodecId, "A_PCM/INT/LIT"), element(kAudio, audio)}));
  // Subtitles for those who ask for them: off until a player turns them on.
  const std::string text =
      subtitles
          ? element(kTrackEntry,
                    elements({uint_element(kTrackNumber, kSubtitles),
                              uint_element(kTrackUid, kSubtitles), uint_element(kTrackType, 17),
                              uint_element(kFlagDefault, 0), element(kCodecId, "S_TEXT/UTF8")}))
          : std::string();
  std::string segment;
  put_id(segment, kSegment);
  put_size(segment, kUnknownSize);
  return ebml + segment + info + element(kTracks, pictures + sound + text);
}

std::string MkvStream::cluster_for(std::uint64_t at_ms) {
  if (in_cluster_ && at_ms >= cluster_ms_ && at_ms - cluster_ms_ <= kMostInCluster) return {};
  std::string out;
  put_id(out, kCluster);
  put_size(out, kUnknownSize);
  out += uint_element(kTimestamp, at_ms);
  cluster_ms_ = at_ms;
  in_cluster_ = true;
  return out;
}

namespace {

// A block's head: the track, the time from the cluster's, the flags.
std::string block_head(MkvStream::Track track, std::uint64_t offset, char flags) {
  std::string out;
  out += static_cast<char>(0x80 | track);
  out += static_cast<char>(offset >> 8 & 0xFF);
  out += static_cast<char>(offset & 0xFF);
  out += flags;
  return out;
}

}  // namespace

std::string MkvStream::block(Track track, std::uint64_t at_ms, std::size_t payload_bytes) {
  std::string out = cluster_for(at_ms);
  // A simple block: "every one a key frame".
  put_id(out, kSimpleBlock);
  put_size(out, 4 + payload_bytes);
  return out + block_head(track, at_ms - cluster_ms_, '\x80');
}

std::string MkvStream::subtitle(std::uint64_t at_ms, std::uint64_t duration_ms,
                                std::string_view text) {
  // A block group, for the block's duration.
  std::string out = cluster_for(at_ms);
  const std::string block =
      element(kBlock, block_head(kSubtitles, at_ms - cluster_ms_, '\0') + std::string(text));
  return out + element(kBlockGroup, block + uint_element(kBlockDuration, duration_ms));
}

}  // namespace replay
