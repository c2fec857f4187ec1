#pragma once

#include <AL/alc.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Path.h"
#include "core/Vector3d.h"

class AudioObject;
struct Hardware;
class Camera;

// The audio state: the device, every loaded sound (its position in `objects` is its id)
// and the pool of OpenAL sources the sounds play through. When no device opens, sounds
// still load and run on a simulated clock. The members that reach into the sounds (the
// destructor, update, loadFile) are defined in AudioObject.cpp.
class Audio {
public:
    Audio() = default;
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool initialised = false;
    std::vector<AudioObject*> objects;  // owned; never removed while the program runs
    // The source pool, one entry per slot in each list.
    std::vector<uint32_t> sources;
    std::vector<float> priorities;  // 1.0 taken, 0.0 free
    std::vector<int32_t> owners;    // id of the sound that holds or last held the slot
    float masterVolume = 1.0f;      // audio.volume
    float dopplerFactor = 100.0f;
    // The driver record init was given: its audio flag says sounds load with the device,
    // and a context that cannot be made turns it off. Null before init.
    Hardware* hardware = nullptr;

    // The audio table.
    static void registerScript();
    // Opens the device (once per run; a later start reuses it, with its context). False
    // leaves audio off. The context, its checks and the listener model wait for the first
    // sound loaded with the device: its voices take about 8 MiB and its mixer would run for
    // nothing until then.
    static bool init(Hardware& hardware);
    static bool openDevice();
    // Every sound's frame step, then the listener at the current camera.
    static void update();
    static void setListenerOrientation(float atX, float atY, float atZ, float upX, float upY,
                                       float upZ);
    // Closes the context and the device.
    static void shutdown();
    // The context sounds play in: made when the first sound loads with the device, checked
    // as init checks one, and given the listener model and the listener at the camera. False
    // without a device; a context that cannot be made or fails its checks is logged as a
    // failed init and turns audio off.
    bool openMixingContext();
    // A new sound from a WAV or Ogg Vorbis file: its id, or -1.
    static int loadFile(const Path& path);

    // The sound an id names (a script id truncated first): null for a negative, too large or
    // not-a-number id.
    AudioObject* find(double id) const;
    AudioObject* find(int64_t id) const;
    // A new pool slot holding `source` for the sound `owner`, free. Its index.
    int32_t addSlot(uint32_t source, int32_t owner);
    // Sets a slot's priority; a slot outside the pool is left alone.
    void setPriority(int32_t slot, float priority);

    // The listener's position and velocity: the current Level's active camera, or the
    // origin at rest when there is none.
    static Vector3d listenerPosition();
    static Vector3d listenerVelocity();
    // The listener's orientation from the camera's view matrix: the direction it faces and
    // its up direction, {atX, atY, atZ, upX, upY, upZ}.
    static std::array<float, 6> listenerOrientation(const Camera& camera);

private:
    // Clamps the master volume; with a context, places the listener and sets its gain.
    void updateListener();
    void closeContext();
    // How many of the sounds name each file text, for the note a load of the same text gives:
    // counted as sounds are appended, and anew when the list shrank (tests reset it).
    size_t soundsNamed(const std::string& fileText);
    // The sound libraries' own messages since the last call, into the audio log.
    static void logLibraryMessages();

    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;  // null until the first sound loads with the device
    std::unordered_map<std::string, size_t> soundsOfText;
    size_t soundsCounted = 0;
};

extern Audio audio;
