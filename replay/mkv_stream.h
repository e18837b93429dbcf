// The screens and the sound of a run as one Matroska stream, for ffmpeg to read through a pipe:
// raw I420 pictures, each stamped with the millisecond its screen appeared at (a picture only
// when the screen changes, however long it stays), 16-bit mono samples, and if asked subtitles
// (UTF-8 text, each with its time on view). One stream keeps the pictures and the sound in time
// order, so the reader never waits on one input while the other fills up; a subtitle comes once
// its end is known, stamped with its beginning, so it may be earlier than the blocks before it.
// The segment and its clusters have no size written (it is not known until the end), as a live
// stream's have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace replay {

class MkvStream {
 public:
  enum Track : std::uint8_t { kPictures = 1, kSound = 2, kSubtitles = 3 };

  // The stream's beginning: what it holds, the pictures width x height, the sound at
  // sample_rate, and the subtitles' track (not a default one) when asked. Before any block.
  static std::string head(int width, int height, int sample_rate, bool subtitles = false);

  // What goes before a block of payload_bytes on track, at_ms from the start (a new cluster
  // first when the block is too far from the open one's time). Blocks come in time order.
  std::string block(Track track, std::uint64_t at_ms, std::size_t payload_bytes);
  // A whole subtitle: text on view from at_ms for duration_ms.
  std::string subtitle(std::uint64_t at_ms, std::uint64_t duration_ms, std::string_view text);

 private:
  // A new cluster when at_ms cannot be told from the open one's time.
  std::string cluster_for(std::uint64_t at_ms);
  std::uint64_t cluster_ms_ = 0;
  bool in_cluster_ = false;
};

}  // namespace replay
