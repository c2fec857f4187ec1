/*
 * Loads sounds when there is no audio device and plays them by counting elapsed seconds. Both
 * loaders open the file to check it and take its length, mark the sound as clocked and hand it to
 * append; stepClock then moves clockPosition towards clockLength. A refused file is reported and
 * returns -1 before append, so nothing is added.
 */
#include "media/AudioObject.h"

#include <AL/al.h>

#include <cstdint>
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
            // The overshoot is dropped: at 1.9 of 2.0 seconds, a step of 0.3 gives 2.2 and
            // restarts at 0, not 0.2. Landing exactly on the length does not end the sound yet.
            clockPosition = 0.0f;
            if (!loop) playing = false;
        }
    }
}

int AudioObject::loadWavNoDevice(const Path& path) {
    const std::string file = path.relative();
    std::uint64_t size = 0;
    std::string cause;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(
        platform::openForReading(path.osName(), size, cause), std::fclose);
    if (!stream) {
        message("audio error: i/o error, could not open off file '" + file + "': " + cause);
        return -1;
    }
    const WavFile wav = readWav(stream.get(), false);
    stream.reset();
    if (!wav.unsupported.empty()) {
        reportRefusal(file, wav.unsupported);
        return -1;
    }
    auto sound = std::make_unique<AudioObject>();
    sound->type = 0;
    sound->file = path;
    sound->clocked = true;
    // As a load with a device: s:directional(true) is refused on a stereo sound either way.
    sound->stereo = wav.format == AL_FORMAT_STEREO8 || wav.format == AL_FORMAT_STEREO16;
    sound->length = wav.length();
    sound->clockLength = sound->length;
    return append(std::move(sound));
}

int AudioObject::loadOggNoDevice(const Path& path) {
    auto sound = std::make_unique<AudioObject>();
    sound->type = 1;
    sound->file = path;
    // False selects the message wording for loads without a device; openOggToLoad has already
    // reported the failure when it returns null.
    const std::unique_ptr<OggDecoder> decoder = openOggToLoad(path, false);
    if (!decoder) return -1;
    if (const std::string reason = unsupportedChannels(decoder->channels()); !reason.empty()) {
        reportRefusal(path.relative(), reason);
        return -1;
    }
    sound->channels = decoder->channels();
    sound->stereo = sound->channels != 1;
    sound->clocked = true;
    sound->length = static_cast<float>(ov_time_total(decoder->vorbis(), -1));
    sound->clockLength = sound->length;
    return append(std::move(sound));
}
