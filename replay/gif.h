// An animated GIF of every screen of a replay, written with giflib as the screens come: each
// frame holds only the cells that changed, in the VGA card's 16 colours, enlarged by a whole
// factor. GIF counts time in hundredths of a second and players stretch a delay below 2 of
// them, so every frame starts at the hundredth its exact millisecond rounds to (the error never
// adds up) and a screen shown for less than 20 ms gives way to the one after it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "replay/frames.h"

namespace replay {

// A screen that follows the one before it within this time replaces it in the same frame.
constexpr std::uint64_t kGifShortestMs = 20;

std::unique_ptr<FrameSink> open_gif(const std::string& path, const SinkStart& start,
                                    std::string& why);

}  // namespace replay
