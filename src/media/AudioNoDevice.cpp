#include "media/AudioObject.h"

#include <cstdio>
#include <memory>
#include <string>

#include "media/AudioReports.h"
#include "media/WavFile.h"
#include "platform/FileSystem.h"

// Without a device a sound is only its length, played through by a clock of frames.

void AudioObject::stepClock(float seconds) {
    if (playing) {
        clockPosition += seconds;
        if (clockPosition > clockLength) {
            clockPosition = 0.0f;
            if (!loop) playing = false;
        }
    }
}

int AudioObject::loadWavNoDevice(const Path& path) {
    const std::string osPath = platform::resolveForReading(path.osName());
    const std::string file = path.relative();
    if (!platform::fileExists(osPath)) {
        message("audio error: i/o error, could not open off file '" + file + "'");
        return -1;
    }
    std::FILE* stream = std::fopen(osPath.c_str(), "rb");
    if (stream == nullptr) {
        message("audio error: i/o error, could not open off file '" + file + "'");
        return -1;
    }
    const WavFile wav = readWav(stream, false);
    std::fclose(stream);
    if (!wav.unsupported.empty()) {
        reportRefusal(file, wav.unsupported);
        return -1;
    }
    auto sound = std::make_unique<AudioObject>();
    sound->type = 0;
    sound->file = path;
    sound->clocked = true;
    sound->length = wav.length();
    sound->clockLength = sound->length;
    return append(std::move(sound));
}

int AudioObject::loadOggNoDevice(const Path& path) {
    auto sound = std::make_unique<AudioObject>();
    sound->type = 1;
    sound->file = path;
    const std::string file = path.relative();
    std::FILE* stream = std::fopen(platform::resolveForReading(path.osName()).c_str(), "rb");
    if (stream == nullptr) {
        message("audio error: i/o error, could not open off file '" + file + "'");
        return -1;
    }
    if (sound->openDecoder(stream) < 0) {
        message("audio error: could not open ogg stream '" + file + "'");
        return -1;
    }
    if (const std::string reason = unsupportedChannels(sound->info->channels); !reason.empty()) {
        reportRefusal(file, reason);
        return -1;
    }
    sound->clocked = true;
    sound->length = static_cast<float>(ov_time_total(&sound->decoder, -1));
    sound->clockLength = sound->length;
    return append(std::move(sound));
}
