#include "FuzzInput.h"
#include "media/WavFile.h"

#include <AL/al.h>

#include <string>

namespace {

// Bytes of one frame of an AL format, every channel's.
uint64_t frameBytes(int32_t format) {
    switch (format) {
        case AL_FORMAT_MONO8: return 1;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8: return 2;
        default: return 4;  // STEREO16
    }
}

}  // namespace

// What every walk must hold: samples only in whole blocks of the data, never more than the
// data chunk the file holds, every byte readable. What a walk takes, OpenAL would take: a
// rate above 0 and whole frames of the format. The walk without samples says what the one
// with them does: the same refusal, format, rate, frames and so length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string unsupported;
    int32_t format = 0;
    int32_t frequency = 0;
    uint64_t frames = 0;
    for (bool withSamples : {true, false}) {
        std::FILE* file = openInput(data, size);
        if (!file) return 0;
        const WavFile wav = readWav(file, withSamples);
        std::fclose(file);
        if (wav.dataBytes > size || wav.samples.size() > wav.dataBytes) std::abort();
        if (!withSamples && !wav.samples.empty()) std::abort();
        if (wav.format != AL_FORMAT_MONO8 && wav.format != AL_FORMAT_MONO16 &&
            wav.format != AL_FORMAT_STEREO8 && wav.format != AL_FORMAT_STEREO16)
            std::abort();
        if (wav.unsupported.empty()) {
            if (wav.frequency <= 0) std::abort();
            if (withSamples && wav.samples.size() != wav.frames * frameBytes(wav.format)) std::abort();
        }
        if (withSamples) {
            unsupported = wav.unsupported;
            format = wav.format;
            frequency = wav.frequency;
            frames = wav.frames;
        } else if (wav.unsupported != unsupported || wav.format != format || wav.frequency != frequency ||
                   wav.frames != frames) {
            std::abort();
        }
        volatile unsigned sum = 0;
        for (uint8_t byte : wav.samples) sum = sum + byte;
        volatile float length = wav.length();
        (void)length;
    }
    return 0;
}
