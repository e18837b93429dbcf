// The screens and the sound of a run as one Matroska stream, for ffmpeg to read through a pipe:
// raw I420 pictures, each stamped with the millisecond its screen appeared at (a picture only
// when the screen changes, however long it stays), and 16-bit mono samples. One stream keeps
// the two in time order, so the reader never waits on one input while the other fills up. The
// segment and its clusters have no size written (it is not known until the end), as a live
// stream's have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace replay {

class MkvStream {
 public:
  enum Track : std::uint8_t { kPictures = 1, kSound = 2 };

  // The stream's beginning: what it holds, the pictures width x height, the sound at
  // sample_rate. Before any block.
  static std::string head(int width, int height, int sample_rate);

  // What goes before a block of payload_bytes on track, at_ms from the start (a new cluster
  // first when the block is too far from the open one's time). Blocks come in time order.
  std::string block(Track track, std::uint64_t at_ms, std::size_t payload_bytes);

 private:
  std::uint64_t cluster_ms_ = 0;
  bool in_cluster_ = false;
};

}  // namespace replay
