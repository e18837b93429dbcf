// A video of a replay with its sound, for the places where people post videos: H.264 in
// yuv420p at kMp4FramesPerSecond, each VGA pixel at least doubled (so the colour subsampling
// never smears a dot), and AAC of the same samples as the WAV file. Encoded by Debian's ffmpeg,
// run as a separate program and fed raw frames and samples through pipes as the screens come.
// Each frame shows the screen as it stands at the frame's end, the last frame the end screen;
// the sound lasts exactly as long as the game's clock, the pictures to the end of the frame the
// clock ends in (less than a frame longer).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/script_host.h"
#include "replay/frames.h"

namespace replay {

// 50 a second: every frame starts on a whole millisecond, so the frames fall exactly on the
// game's clock, and every player takes 50.
constexpr int kMp4FramesPerSecond = 50;
constexpr std::uint64_t kMp4FrameMs = 1000 / kMp4FramesPerSecond;
// The smallest enlargement: a larger --scale is taken as it is.
constexpr int kMp4MinScale = 2;

// Where ffmpeg is on PATH, or nothing.
std::optional<std::string> find_ffmpeg();

// A writer into path through the ffmpeg found on PATH, or nothing and why (one line). The run's
// tone calls are read as the run goes on.
std::unique_ptr<FrameSink> open_mp4(const std::string& path, const SinkStart& start,
                                    std::string& why);

}  // namespace replay
