#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A RIFF WAVE file as the audio loaders need it. PCM of 8 or 16 bits is taken as it is and
// 32-bit float is converted to 16-bit PCM, from a plain or an extensible format chunk; any
// other encoding is marked unsupported, and so is a layout no device could play (a sample
// rate of 0 or beyond an int, PCM blocks that split a frame, channels other than one or
// two), whether or not the samples are read. What the walk cannot find keeps its default
// (16-bit mono at 22050 Hz, no samples).
struct WavFile {
    int32_t format = 0;            // an AL_FORMAT_* value of `samples`; MONO16 by default
    int32_t frequency = 22050;     // above 0 for every file not marked unsupported
    std::vector<uint8_t> samples;  // whole blocks of the data chunk (full reads only)
    uint64_t dataBytes = 0;        // the data chunk's byte count, clamped to the file
    uint64_t frames = 0;           // the whole frames the data chunk holds: what plays
    bool loop = false;             // a sampler chunk with at least one loop
    std::string unsupported;       // why the data cannot be played; empty when it can

    WavFile();
    // Seconds of sound: frames / frequency, the same whether the samples were read or not.
    float length() const;
};

// Walks the chunks of the file from its current position to its end. `withSamples` false
// reads only chunk headers and the format body. The file stays open.
WavFile readWav(std::FILE* file, bool withSamples);
