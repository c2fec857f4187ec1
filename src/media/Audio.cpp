#include "media/Audio.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/Logger.h"
#include "core/ScriptMessages.h"
#include "media/AudioReports.h"
#include "platform/AudioLibraryLog.h"
#include "render/device/Hardware.h"
#include "scene/Camera.h"
#include "scene/Level.h"

Audio audio;

namespace {

// The active camera of the current Level, or null.
Camera* activeCamera() { return currentLevel != nullptr ? currentLevel->camera : nullptr; }

std::string versionText(ALCdevice* device) {
    ALCint major = 0;
    ALCint minor = 0;
    alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
    return std::to_string(major) + "." + std::to_string(minor);
}

// OpenAL Soft answers the device specifier of an open device with its own library name; the
// name of the device itself comes with the all-devices enumeration.
const char* deviceName(ALCdevice* device) {
    const ALCenum query = alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT")
                              ? ALC_ALL_DEVICES_SPECIFIER
                              : ALC_DEVICE_SPECIFIER;
    return alcGetString(device, query);
}

bool isBlankName(const char* name) { return name[0] == '\0' || std::string(name) == " "; }

// Tests force the run without a device with this variable, whatever the machine offers.
bool deviceSwitchedOff() { return std::getenv("QZ_NO_AUDIO_DEVICE") != nullptr; }

// A context on the device, or null. No auxiliary sends: nothing here makes effect slots, and
// each of the context's preallocated voices would carry their filters (about 0.75 MiB in all).
ALCcontext* createContext(ALCdevice* device) {
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    return alcCreateContext(device, attributes);
}

// Opens the named device (null: the default one); on failure logs why and leaves it null.
bool openNamedDevice(ALCdevice*& device, Logger& log, const char* name) {
    if ((name == nullptr && deviceSwitchedOff()) || (device = alcOpenDevice(name)) == nullptr) {
        log.write("device not found!");
        return false;
    }
    return true;
}

// The checks init makes on a new current context: the extension probe, then the listener
// model, whose own errors are passed over as init passes them. The AL error, or AL_NO_ERROR.
ALenum checkContext(float dopplerFactor) {
    alIsExtensionPresent("EAX2.0");
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) return error;
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    alDopplerFactor(dopplerFactor);
    alGetError();
    return alGetError();
}

void reportInitError(ALenum error) {
    const std::string text = alErrorText(error);
    audioLog().writeString("[AudioObject] init error '" + text + "' ");
    ScriptMessages::instance().add("audio init error '" + text + "' ");
}

}  // namespace

bool Audio::openDevice() {
    // Without a current context OpenAL Soft reports an error for every query, so the
    // pending errors are only cleared when there is one.
    if (alcGetCurrentContext() != nullptr) {
        for (int i = 0; i < 5; ++i) alGetError();
        if (alGetError() != AL_NO_ERROR && alGetError() != AL_NO_ERROR) return false;
    }

    Logger& log = audioLog();
    // The device is opened once: an engine start after a full-screen switch keeps it, and
    // with it every loaded sound and their context.
    if (audio.device == nullptr && !openNamedDevice(audio.device, log, nullptr)) return false;
    if (audio.context != nullptr) alcMakeContextCurrent(audio.context);

    const char* name = deviceName(audio.device);
    if (name == nullptr) {
        log.write("HARDWARESTRING:''");
        return false;
    }
    log.writeString(std::string("HARDWARESTRING:'") + name + "'");
    if (isBlankName(name)) return false;

    const std::string version = versionText(audio.device);
    log.writeString("HARDWAREVERSION:'" + version + "'");
    if (version == "1.1") {
        if (audio.context == nullptr) return true;  // probed when the context is made
        alIsExtensionPresent("EAX2.0");
        return alGetError() == AL_NO_ERROR;
    }

    log.write("Error, openal not version 1.1");
    audio.closeContext();
    alcCloseDevice(audio.device);
    audio.device = nullptr;
    log.write("searching for software dll");
    if (!openNamedDevice(audio.device, log, "Generic Software")) return false;
    const std::string softwareVersion = versionText(audio.device);
    log.writeString("HARDWAREVERSION_SOFTWARE:'" + softwareVersion + "'");
    const char* softwareName = deviceName(audio.device);
    if (softwareName == nullptr) {
        log.write("HARDWARESTRING_SOFTWARE:''");
        return false;
    }
    log.writeString(std::string("HARDWARESTRING_SOFTWARE:'") + softwareName + "'");
    if (isBlankName(softwareName)) return false;
    if (softwareVersion != "1.1") {
        log.write("error, software version still too old");
        return false;
    }
    return true;
}

bool Audio::init(Hardware& hardware) {
    audio.hardware = &hardware;
    audioLog().write("[Audio] init");
    platform::captureAudioLibraryMessages();
    const bool opened = openDevice();
    logLibraryMessages();
    if (!opened) {
        hardware.audio = false;
        return false;
    }
    if (audio.context == nullptr) {
        // The context waits for the first sound (openMixingContext).
        audio.initialised = true;
        return true;
    }
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        reportInitError(error);
        return false;
    }
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    alDopplerFactor(audio.dopplerFactor);
    alGetError();
    audio.initialised = true;
    return alGetError() == AL_NO_ERROR;
}

bool Audio::openMixingContext() {
    if (context != nullptr) return true;
    if (device == nullptr || !initialised) return false;
    platform::captureAudioLibraryMessages();
    context = createContext(device);
    ALenum error = AL_NO_ERROR;
    if (context == nullptr) {
        audioLog().write("bad context!");
    } else {
        alcMakeContextCurrent(context);
        if ((error = checkContext(dopplerFactor)) != AL_NO_ERROR) {
            reportInitError(error);
            closeContext();
        }
    }
    logLibraryMessages();
    if (context == nullptr) {
        // As a failed start: audio stays off and sounds run on the clock.
        audioLog().write("audio error: init error");
        initialised = false;
        if (hardware) hardware->audio = false;
        return false;
    }
    updateListener();
    return true;
}

void Audio::closeContext() {
    if (context == nullptr) return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    context = nullptr;
}

void Audio::shutdown() {
    audio.initialised = false;
    audio.closeContext();
    if (audio.device != nullptr) {
        alcCloseDevice(audio.device);
        audio.device = nullptr;
    }
    logLibraryMessages();
}

void Audio::logLibraryMessages() {
    for (const std::string& line : platform::takeAudioLibraryMessages()) audioLog().writeString(line);
}

Vector3d Audio::listenerPosition() {
    const Camera* camera = activeCamera();
    return camera != nullptr ? camera->pos : Vector3d();
}

Vector3d Audio::listenerVelocity() {
    const Camera* camera = activeCamera();
    return camera != nullptr ? camera->listenerVelocity : Vector3d();
}

std::array<float, 6> Audio::listenerOrientation(const Camera& camera) {
    // The view's third row is minus the facing direction, its second row the up direction.
    const Matrix4 view = camera.viewMatrix();
    return {-view[2], -view[6], -view[10], view[1], view[5], view[9]};
}

void Audio::setListenerOrientation(float atX, float atY, float atZ, float upX, float upY,
                                   float upZ) {
    const ALfloat orientation[6] = {atX, atY, atZ, upX, upY, upZ};
    alListenerfv(AL_ORIENTATION, orientation);
}

void Audio::updateListener() {
    if (masterVolume < 0.0f) masterVolume = 0.0f;
    if (masterVolume > 1.0f) masterVolume = 1.0f;
    if (context == nullptr) return;
    if (Camera* camera = activeCamera()) {
        const Vector3d position = listenerPosition();
        const Vector3d velocity = listenerVelocity();
        alListener3f(AL_POSITION, static_cast<float>(position.x), static_cast<float>(position.y),
                     static_cast<float>(position.z));
        alListener3f(AL_VELOCITY, static_cast<float>(velocity.x), static_cast<float>(velocity.y),
                     static_cast<float>(velocity.z));
        const std::array<float, 6> o = listenerOrientation(*camera);
        setListenerOrientation(o[0], o[1], o[2], o[3], o[4], o[5]);
    }
    alListenerf(AL_GAIN, masterVolume);
}

AudioObject* Audio::find(int64_t id) const {
    if (id < 0 || static_cast<uint64_t>(id) >= objects.size()) return nullptr;
    return objects[static_cast<size_t>(id)];
}

AudioObject* Audio::find(double id) const {
    if (!std::isfinite(id)) return nullptr;
    const double whole = std::trunc(id);
    if (whole < 0.0 || whole >= static_cast<double>(objects.size())) return nullptr;
    return objects[static_cast<size_t>(whole)];
}

int32_t Audio::addSlot(uint32_t source, int32_t owner) {
    sources.push_back(source);
    priorities.push_back(0.0f);
    owners.push_back(owner);
    return static_cast<int32_t>(sources.size() - 1);
}

void Audio::setPriority(int32_t slot, float priority) {
    if (slot >= 0 && static_cast<size_t>(slot) < priorities.size())
        priorities[static_cast<size_t>(slot)] = priority;
}
