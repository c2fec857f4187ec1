// The audio frame with 64 sounds (32 WAV, 32 Ogg streams) playing and moving on OpenAL's
// null backend, against the bare OpenAL calls a sound needs per frame; and the decode
// throughput of the streaming path against the system's oggdec on the same file.
#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/support/WavWriter.h"
#include "BenchSupport.h"
#include "ScratchFolder.h"
#include "core/Profiler.h"
#include "media/Audio.h"
#include "media/AudioObject.h"
#include "render/device/Hardware.h"

namespace {

constexpr int soundsOfEachKind = 32;
constexpr int updates = 10000;
constexpr int rounds = 3;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Moves every sound a little along its circle, as a script's pos calls would.
void place(int frame) {
    for (size_t i = 0; i < audio.objects.size(); ++i) {
        const float angle = 0.01f * static_cast<float>(frame) + static_cast<float>(i);
        audio.objects[i]->position.set(8.0f * std::cos(angle), 0.0f, 8.0f * std::sin(angle));
    }
}

// What a sound's frame needs of OpenAL at least: place it and set pitch, looping and gain.
void bareFrame(const std::vector<ALuint>& sources, int frame) {
    for (size_t i = 0; i < sources.size(); ++i) {
        const float angle = 0.01f * static_cast<float>(frame) + static_cast<float>(i);
        alSource3f(sources[i], AL_POSITION, 8.0f * std::cos(angle), 0.0f, 8.0f * std::sin(angle));
        alSource3f(sources[i], AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcef(sources[i], AL_PITCH, 1.0f);
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        alSourcef(sources[i], AL_GAIN, 0.5f);
    }
}

// Seconds of sound the streaming path decodes per second, over the whole file.
double streamDecodeRate(AudioObject& stream, double fileSeconds) {
    stream.loop = false;
    stream.rewindPending = true;
    const auto start = std::chrono::steady_clock::now();
    // A stream that does not play holds no file: the decoder opens as a start opens it.
    if (!stream.openStream()) return 0.0;
    while (stream.fillStreamBuffer(stream.streamBuffers[0]) != 0) {
    }
    return fileSeconds / secondsSince(start);
}

double oggdecRate(const std::string& path, double fileSeconds) {
    const std::string command = "oggdec -Q -o /dev/null '" + path + "'";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return 0.0;
    return fileSeconds / secondsSince(start);
}

}  // namespace

int main() {
    const ScratchFolder folder("audio");
    setenv("ALSOFT_DRIVERS", "null", 1);
    hardware.audio = Audio::init(hardware);
    if (!hardware.audio) {
        std::fprintf(stderr, "no audio device on the null backend\n");
        return 1;
    }

    // Two seconds of a tone for the WAV sounds; a minute of stereo for the streams, long
    // enough that oggdec's start-up does not count.
    constexpr double streamSeconds = 60.0;
    if (!WavWriter::writeTone("tone.wav", 1, 22050, 16, 2.0) || !writeOggTone("music.ogg", 2, 44100, streamSeconds)) {
        std::fprintf(stderr, "cannot write the sound files\n");
        return 1;
    }
    for (int i = 0; i < soundsOfEachKind; ++i) {
        if (Audio::loadFile(Path("tone.wav")) < 0 || Audio::loadFile(Path("music.ogg")) < 0) {
            std::fprintf(stderr, "cannot load the sounds\n");
            return 1;
        }
    }
    for (size_t i = 0; i < audio.objects.size(); ++i) {
        AudioObject& sound = *audio.objects[i];
        sound.range = 20.0f;
        sound.directional = !sound.stereo && i % 4 == 0;
        sound.startPlayback();
    }
    const double soundCount = static_cast<double>(audio.objects.size());

    profiler.timeFactor = 1.0f;
    profiler.rate = 60.0f;
    std::vector<ALuint> bareSources(audio.objects.size());
    alGenSources(static_cast<ALsizei>(bareSources.size()), bareSources.data());

    double updateBest = 1e30, bareBest = 1e30;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < updates; ++frame) {
            place(frame);
            Audio::update();
        }
        updateBest = std::min(updateBest, secondsSince(start));

        start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < updates; ++frame) bareFrame(bareSources, frame);
        bareBest = std::min(bareBest, secondsSince(start));
    }
    const double perSound = updateBest / updates / soundCount * 1e9;
    const double barePerSound = bareBest / updates / soundCount * 1e9;
    std::printf("sounds               %.0f (%d WAV, %d Ogg streams)\n", soundCount, soundsOfEachKind, soundsOfEachKind);
    std::printf("update per sound     %8.1f ns\n", perSound);
    std::printf("bare AL per sound    %8.1f ns\n", barePerSound);
    const double updateRatio = perSound / barePerSound;
    bench::printResult("Audio update per sound", bench::number(perSound, 1, "ns"),
                       "bare OpenAL calls " + bench::number(barePerSound, 1, "ns"), updateRatio,
                       bench::atMost(updateRatio, 3.0));

    for (AudioObject* sound : audio.objects) {
        sound->fadeTime = 0.0f;
        sound->stopPlayback();
    }
    AudioObject& stream = *audio.objects[1];
    double streamBest = 0.0, toolBest = 0.0;
    for (int round = 0; round < rounds; ++round) {
        streamBest = std::max(streamBest, streamDecodeRate(stream, streamSeconds));
        toolBest = std::max(toolBest, oggdecRate("music.ogg", streamSeconds));
    }
    if (toolBest <= 0.0) {
        std::fprintf(stderr, "oggdec failed\n");
        return 1;
    }
    std::printf("stream decode        %8.1f x real time\n", streamBest);
    std::printf("oggdec               %8.1f x real time\n", toolBest);
    const double decodeRatio = streamBest / toolBest;
    bench::printResult("Ogg stream decode", bench::number(streamBest, 1, "x real time"),
                       "oggdec " + bench::number(toolBest, 1, "x real time"), decodeRatio,
                       bench::atLeast(decodeRatio, 0.9));
    return 0;
}
