// The speaker's samples as a file anyone can play: mono 16-bit PCM WAV at kSampleRate.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/speaker/tone.h"

namespace platform::speaker {

// Writes a canonical 44-byte-header WAV, little-endian whatever the machine. Returns false when the
// file cannot be written or the samples do not fit a WAV's 32-bit sizes.
bool write_wav(const std::string& path, std::span<const std::int16_t> samples);

}  // namespace platform::speaker
