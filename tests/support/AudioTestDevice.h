#pragma once

#include <AL/al.h>

#include <cstdlib>
#include <string>

#include "core/Profiler.h"
#include "media/Audio.h"
#include "media/AudioObject.h"
#include "render/device/Hardware.h"

// Opens audio once per test process on OpenAL's null backend, which mixes in real time
// into nothing; `hardware.audio` then selects loading with the device.
inline bool openNullAudio() {
    static const bool opened = [] {
        setenv("ALSOFT_DRIVERS", "null", 1);
        unsetenv("QZ_NO_AUDIO_DEVICE");
        hardware.audio = Audio::init();
        return hardware.audio;
    }();
    return opened;
}

// Frames at a steady 60 per second: every update advances sounds by 1/60 s.
inline void audioFrames(int count) {
    profiler.timeFactor = 1.0f;
    profiler.rate = 60.0f;
    for (int i = 0; i < count; ++i) Audio::update();
}

inline AudioObject& soundAt(int id) { return *audio.objects.at(static_cast<size_t>(id)); }

inline float sourceGain(const AudioObject& sound) {
    float gain = -1.0f;
    alGetSourcef(sound.source, AL_GAIN, &gain);
    return gain;
}

inline int sourceInt(const AudioObject& sound, int parameter) {
    int value = -1;
    alGetSourcei(sound.source, parameter, &value);
    return value;
}

inline float slotPriority(const AudioObject& sound) {
    return audio.priorities.at(static_cast<size_t>(sound.slot));
}
