#include "media/AudioObject.h"

#include <AL/al.h>

#include <string>

#include "core/ScriptMessages.h"
#include "media/Audio.h"
#include "media/AudioReports.h"
#include "platform/FileSystem.h"
#include "render/device/Hardware.h"

const char* oggErrorText(int code) {
    switch (code) {
        case OV_EREAD: return "Read from media.";
        case OV_EFAULT: return "Internal logic fault (bug or heap/stack corruption.";
        case OV_ENOTVORBIS: return "Not Vorbis data.";
        case OV_EBADHEADER: return "Invalid Vorbis header.";
        case OV_EVERSION: return "Vorbis version mismatch.";
        default: return "Unknown Ogg error.";
    }
}

AudioObject::~AudioObject() = default;

// ---------------------------------------------------------------------------------------
// Source pool

void AudioObject::releaseSlot() {
    if (hasSource) audio.setPriority(slot, 0.0f);
}

void AudioObject::takeSlot() { audio.setPriority(slot, 1.0f); }

void AudioObject::acquireSource() {
    if (hasSource) return;
    alGetError();
    int32_t best = -1;
    float bestPriority = 1e11f;
    for (size_t i = 0; i < audio.priorities.size(); ++i) {
        if (audio.priorities[i] < bestPriority) {
            bestPriority = audio.priorities[i];
            best = static_cast<int32_t>(i);
        }
    }
    if (best < 0) {
        message("ERROR: out of AL sources!");
        return;
    }
    if (bestPriority == 1.0f) message("ERROR: out of AL sources!");

    const size_t index = static_cast<size_t>(best);
    source = audio.sources[index];
    // The holder is stopped first: a playing source refuses a new buffer and would go on
    // playing the old one.
    alSourceStop(source);
    if (!isStream()) {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    audio.priorities[index] = 1.0f;
    slot = best;
    if (AudioObject* holder = audio.find(static_cast<int64_t>(audio.owners[index])))
        holder->hasSource = false;
    audio.owners[index] = id;
    hasSource = true;
    if (alGetError() != AL_NO_ERROR) message("ALerror while acquireing source");
    if (isStream()) detachBuffers();
}

// ---------------------------------------------------------------------------------------
// The sound list

int AudioObject::append(std::unique_ptr<AudioObject> sound) {
    sound->id = static_cast<int32_t>(audio.objects.size());
    audio.objects.push_back(sound.release());
    return audio.objects.back()->id;
}

// ---------------------------------------------------------------------------------------
// The members of Audio that reach into its sounds

Audio::~Audio() {
    if (initialised || device != nullptr) shutdown();
    for (AudioObject* object : objects) delete object;
}

void Audio::update() {
    // By index: nothing is appended during an update, but the list is never cached.
    for (size_t i = 0; i < audio.objects.size(); ++i) audio.objects[i]->update();
    logLibraryMessages();
    if (!audio.initialised) return;
    audio.updateListener();
}

size_t Audio::soundsNamed(const std::string& fileText) {
    if (soundsCounted > objects.size()) {
        soundsOfText.clear();
        soundsCounted = 0;
    }
    for (; soundsCounted < objects.size(); ++soundsCounted) ++soundsOfText[objects[soundsCounted]->file.text];
    const auto found = soundsOfText.find(fileText);
    return found == soundsOfText.end() ? 0 : found->second;
}

int Audio::loadFile(const Path& path) {
    const std::string relative = path.relative();
    // A name that is there but cannot be read is refused by the loader, with its cause.
    if (platform::namesNothing(path.osName())) {
        audioLog().writeString("[AudioObject] Error, file '" + relative + "' doesn't exist");
        ScriptMessages::instance().add("audio error: file '" + relative + "' doesn't exist");
        return -1;
    }
    // One note for each sound of the same text, counted once: a walk of every sound at each
    // load made 10,000 loads of one file take minutes.
    ScriptMessages::instance().note("NOTE: the file " + relative +
                                        " was already loaded as another audio object.  This is not an error, but may "
                                        "not be what was intended",
                                    audio.soundsNamed(path.text));
    const std::string extension = extensionOf(path.text);
    // A device that can give no context now plays the sound on the clock, as no device does.
    const bool deviceOn = audio.hardware && audio.hardware->audio;
    const bool withDevice = (extension == "wav" || extension == "ogg") && deviceOn && audio.openMixingContext();
    if (extension == "wav") return withDevice ? AudioObject::loadWav(path) : AudioObject::loadWavNoDevice(path);
    if (extension == "ogg") return withDevice ? AudioObject::loadOgg(path) : AudioObject::loadOggNoDevice(path);
    const std::string text = "unknown filetype '" + extension + "' for file '" + path.text + "'";
    audioLog().writeString("[AudioObject] error: " + text);
    ScriptMessages::instance().add("audio error: " + text);
    return -1;
}
