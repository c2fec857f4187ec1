#include "FuzzInput.h"
#include "media/WavFile.h"

#include <AL/al.h>

// What every walk must hold: samples only in whole blocks of the data, never more than the
// data chunk the file holds, every byte readable.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
        volatile unsigned sum = 0;
        for (uint8_t byte : wav.samples) sum = sum + byte;
        volatile float length = wav.length();
        (void)length;
    }
    return 0;
}
