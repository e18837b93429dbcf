// An animated lossless WebP of every screen of a replay, made with libwebp's animation encoder:
// each screen at its virtual time to the millisecond, the first frame the first screen, the
// last the end screen, held kEndHoldMs before the animation starts again. Each screen is handed
// to the encoder as it comes; the encoder keeps the compressed frames until the file is put
// together at the end, so the memory grows with the file's size, never with the screens'.
#pragma once

#include <memory>
#include <string>

#include "replay/frames.h"

namespace replay {

std::unique_ptr<FrameSink> open_webp(const std::string& path, const SinkStart& start,
                                     std::string& why);

}  // namespace replay
