// An animated lossless WebP of every screen of a replay: each screen at its virtual time to
// the millisecond, the first frame the first screen, the last the end screen, held kEndHoldMs
// before the animation starts again (a run whose clock is 0 too). Each frame is the pixels that
// changed, compressed by libwebp's lossless encoder and written at once, so the time and the
// memory go with the screens, not with the file.
// The file's size is written over its first bytes at the end; where the output cannot be
// written over (a pipe), the file is held until then.
#pragma once

#include <memory>
#include <string>

#include "replay/frames.h"

namespace replay {

std::unique_ptr<FrameSink> open_webp(const std::string& path, const SinkStart& start,
                                     std::string& why);

}  // namespace replay
