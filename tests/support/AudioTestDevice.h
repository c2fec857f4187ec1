#pragma once

#include <AL/al.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/Profiler.h"
#include "media/Audio.h"
#include "media/AudioObject.h"
#include "render/device/Hardware.h"

// Whether the device open now is the one openNullAudio opened.
inline bool& nullAudioOpen() {
    static bool open = false;
    return open;
}

// The driver record the audio tests start audio with; its audio flag selects loading with
// the device.
inline Hardware& audioDriver() {
    static Hardware driver;
    return driver;
}

// Audio as at the start of a run: every sound and pool slot gone, the device closed, the
// master volume full and no backend settings left in the environment.
inline void resetAudio() {
    for (AudioObject* sound : audio.objects) delete sound;
    audio.objects.clear();
    audio.sources.clear();
    audio.priorities.clear();
    audio.owners.clear();
    Audio::shutdown();
    audio.masterVolume = 1.0f;
    audioDriver().audio = false;
    nullAudioOpen() = false;
    unsetenv("ALSOFT_CONF");
    unsetenv("ALSOFT_DRIVERS");
    unsetenv("QZ_NO_AUDIO_DEVICE");
}

// Audio on OpenAL's null backend, which mixes in real time into nothing; `audioDriver().audio`
// then selects loading with the device. Opened once and shared by the tests that use it,
// unless a test opened another device or closed it meanwhile: then audio starts afresh.
inline bool openNullAudio() {
    if (!nullAudioOpen() || !audio.initialised) {
        resetAudio();
        setenv("ALSOFT_DRIVERS", "null", 1);
        audioDriver().audio = Audio::init(audioDriver());
        nullAudioOpen() = audioDriver().audio;
    }
    return nullAudioOpen();
}

// Frames at a steady 60 per second: every update advances sounds by 1/60 s.
inline void audioFrames(int count) {
    profiler.timeFactor = 1.0f;
    profiler.rate = 60.0f;
    for (int i = 0; i < count; ++i) Audio::update();
}

// Frames with real time between them, as OpenAL's backends play in real time, until `done`
// holds or the time runs out.
template <typename Condition>
bool playUntil(Condition done, double seconds = 60.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        audioFrames(1);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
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
