// A video of a replay with its sound, for the places where people post videos: H.264 in
// yuv420p, each VGA pixel at least doubled (so the colour subsampling never smears a dot), and
// AAC of the same samples as the WAV file. Encoded by Debian's ffmpeg, run as a separate program
// and fed through a pipe as the screens come: a picture only when the screen changes, at the
// millisecond it appeared (the video's time base is 1/1000, its frame rate variable), and the
// last one again at the end of the sound, so that the pictures last exactly as long as the
// game's clock. A run whose clock never moved (the title alone) is shown for kEndHoldMs.
// ffmpeg seeks in what it writes, so it writes a scratch file of its own, copied into the
// output once complete: the output may be a pipe, and its name never reaches ffmpeg's command line.
// With the gloss (SinkStart::gloss), the video has a subtitle track of MP4 timed text that is not
// a default one (players leave it off until asked): each gloss from the first of its screens to
// the first that says something else; the picture is the screen alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/script_host.h"
#include "replay/frames.h"

namespace replay {

// The smallest enlargement: a larger --scale is taken as it is.
constexpr int kMp4MinScale = 2;

// What ffmpeg holds at most while it encodes a video of width x height pixels (its encoder's
// pictures in flight), measured: about 65 MB and 88 bytes a pixel, with a margin.
constexpr std::uint64_t kMp4FixedBytes = std::uint64_t{128} << 20;
constexpr std::uint64_t kMp4BytesPerPixel = 96;
std::uint64_t mp4_memory(int scale);
// Why --mp4 at scale would not fit in memory_bytes (one line, with the largest scale that
// does), or an empty string when it fits.
std::string mp4_scale_refusal(int scale, std::uint64_t memory_bytes);

// Where ffmpeg is on PATH, or nothing.
std::optional<std::string> find_ffmpeg();

// A writer into path through the ffmpeg found on PATH, or nothing and why (one line). The run's
// tone calls are read as the run goes on.
std::unique_ptr<FrameSink> open_mp4(const std::string& path, const SinkStart& start,
                                    std::string& why);

}  // namespace replay
