// The speaker's output over a whole replay, as a WAV file: the live speaker's renderer, fed the
// recorded calls at their virtual times, so every hold is exact to the sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/script/script_host.h"

namespace replay {

bool write_tones_wav(const std::string& path, const std::vector<platform::script::ToneCall>& tones,
                     std::uint64_t end_ms);

}  // namespace replay
