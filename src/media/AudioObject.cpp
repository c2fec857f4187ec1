#include "media/AudioObject.h"

#include <AL/al.h>

#include <string>

#include "core/Logger.h"
#include "core/Profiler.h"
#include "core/ScriptMessages.h"
#include "media/Audio.h"
#include "media/WavFile.h"
#include "platform/FileSystem.h"
#include "render/device/Hardware.h"

namespace {

Logger& audioLog() { return Logs::channel(LogChannel::Audio); }
void message(const std::string& text) { ScriptMessages::instance().add(text); }
std::string alErrorText(ALenum error) { return alGetString(error); }

float distanceTo(const Vector3d& from, const Vector3& to) {
    return static_cast<float>(Vector3d::vector3Minus(to, from).length());
}

// Fade progress runs from 1 to 0 in float steps such as 1/120, which leave a remainder of
// about 1e-7 after the last one: within this of the end, a fade has ended.
constexpr float fadeEnd = 1e-5f;

// Loads through this many pending errors are cleared first.
void clearErrors(int count) {
    for (int i = 0; i < count; ++i) alGetError();
}

// Channel counts the stream formats cannot carry: more would play interleaved as two.
std::string unsupportedChannels(int channels) {
    if (channels >= 1 && channels <= 2) return std::string();
    return std::to_string(channels) + " channels are not supported";
}

void reportRefusal(const std::string& file, const std::string& reason) {
    audioLog().writeString("[AudioObject] Error loading file:" + file + ", " + reason);
    message("audio error: could not load file '" + file + "', " + reason);
}

}  // namespace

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

AudioObject::~AudioObject() {
    // The decoder owns the file and closes it.
    if (decoderOpen) ov_clear(&decoder);
}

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
// Frame step

void AudioObject::update() {
    const float secondsPerFrame = profiler.timeFactor / profiler.rate;
    if (simulated()) {
        if (playing) {
            clockPosition += secondsPerFrame;
            if (clockPosition > clockLength) {
                clockPosition = 0.0f;
                if (!loop) playing = false;
            }
        }
        return;
    }
    if (!hasSource) return;
    if (playPending) {
        alSourcePlay(source);
        playPending = false;
    }
    if (streaming) {
        if (playing)
            updateStream();
        else if (stopped || paused)
            detachBuffers();
    }
    if (!playing) return;

    // Placement; f scales the gain of a range without 3D placement.
    float f = 1.0f;
    const Vector3d listener = Audio::listenerPosition();
    if (range > 0.0f && directional) {
        alSource3f(source, AL_POSITION, position.x, position.y, position.z);
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
        alSourcef(source, AL_REFERENCE_DISTANCE, 0.0f);
        alSourcef(source, AL_MAX_DISTANCE, range);
        if (1.0f - distanceTo(listener, position) / range < 0.0f) {
            releaseSlot();
        } else {
            acquireSource();
            takeSlot();
        }
    } else {
        if (range > 0.0f) {
            f = 1.0f - distanceTo(listener, position) / range;
            if (f < 0.0f) {
                releaseSlot();
                f = 0.0f;
            } else {
                acquireSource();
                takeSlot();
                if (f > 1.0f) f = 1.0f;
            }
        }
        // At the listener: heard without panning.
        alSource3f(source, AL_POSITION, static_cast<float>(listener.x),
                   static_cast<float>(listener.y), static_cast<float>(listener.z));
        alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    }

    alSourcef(source, AL_PITCH, pitch);
    // A stream loops in its decoder, never on the source.
    if (!streaming) alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);

    if (volume < 0.0f) volume = 0.0f;
    if (volume > 1.0f) volume = 1.0f;

    const float step = secondsPerFrame / fadeTime;
    if (fadePause > 0.0f) {
        alSourcef(source, AL_GAIN, f * fadePause * volume);
        fadePause -= step;
        if (fadePause <= fadeEnd) {
            fadePause = 0.0f;
            playing = false;
            paused = true;
            stopped = false;
            if (isStream()) seekDecoderToOffset();
            alSourcePause(source);
        }
    } else if (fadeStop > 0.0f) {
        alSourcef(source, AL_GAIN, f * fadeStop * volume);
        fadeStop -= step;
        if (fadeStop <= fadeEnd) {
            fadeStop = 0.0f;
            playing = false;
            paused = false;
            stopped = true;
            rewindPending = true;
            alSourceStop(source);
            releaseSlot();
        }
    } else if (fadeIn > 0.0f) {
        alSourcef(source, AL_GAIN, f * (1.0f - fadeIn) * volume);
        fadeIn -= step;
        if (fadeIn <= fadeEnd) fadeIn = 0.0f;
    } else if (rampTarget != -1.0f) {
        alSourcef(source, AL_GAIN, f * rampVolume);
        const bool rising = rampVolume < rampTarget;
        rampVolume += rising ? step : -step;
        if (rising ? rampVolume >= rampTarget - fadeEnd : rampVolume <= rampTarget + fadeEnd) {
            rampTarget = -1.0f;
            rampVolume = -1.0f;
        }
    } else {
        alSourcef(source, AL_GAIN, f * volume);
    }
}

// ---------------------------------------------------------------------------------------
// Playback calls

void AudioObject::startPlayback() {
    if (simulated()) {
        playing = true;
        return;
    }
    if (playing || ended) return;
    if (slot >= 0 && static_cast<size_t>(slot) < audio.sources.size()) {
        acquireSource();
        takeSlot();
    }
    playing = true;
    paused = false;
    stopped = false;
    exhausted = false;

    if (isStream()) {
        // A queue left from before would keep the buffers from taking new data.
        if (hasSource) detachBuffers();
        lastOffset = -1.0f;
        // The first buffer starts where the decoder stands (after a pause, where it paused).
        queueTimes[0] = 0.0f;
        queueTimes[1] = 0.0f;
        queueTimes[2] = static_cast<float>(ov_time_tell(&decoder));
        if (fillStreamBuffer(streamBuffers[0]) == 0) return;
        singleBuffer = fillStreamBuffer(streamBuffers[1]) == 0;
        alSourceQueueBuffers(source, singleBuffer ? 1 : 2, streamBuffers);
        exhausted = singleBuffer;
        playPending = true;
    } else {
        alSourcePlay(source);
    }
    alSourcef(source, AL_GAIN, 0.0f);

    if (fadeTime > 0.0f) {
        if (fadePause > 0.0f)
            fadeIn = fadePause;
        else if (fadeStop > 0.0f)
            fadeIn = fadeStop;
        else if (fadeIn <= 0.0f)
            fadeIn = 1.0f;
        fadePause = 0.0f;
        fadeStop = 0.0f;
    }
}

void AudioObject::pausePlayback() {
    if (simulated()) {
        playing = false;
        return;
    }
    releaseSlot();
    if (fadeTime > 0.0f) {
        if (fadeIn > 0.0f)
            fadePause = fadeIn;
        else if (fadeStop > 0.0f)
            fadePause = fadeStop;
        else if (fadePause <= 0.0f)
            fadePause = 1.0f;
        fadeIn = 0.0f;
        fadeStop = 0.0f;
        return;
    }
    playing = false;
    paused = true;
    stopped = false;
    rewindPending = false;
    // A sound whose source went to another sound leaves that sound alone.
    if (!hasSource) return;
    // Paused first, so that the offset the decoder moves to is where the sound stopped and
    // not where it stood a mixer step before.
    alSourcePause(source);
    if (isStream()) seekDecoderToOffset();
}

void AudioObject::stopPlayback() {
    if (simulated()) {
        clockPosition = 0.0f;
        playing = false;
        return;
    }
    if (stopped) return;
    if (fadeTime > 0.0f) {
        if (fadeStop <= 0.0f) fadeStop = 1.0f;
        return;
    }
    releaseSlot();
    stopped = true;
    rewindPending = true;
    playing = false;
    paused = false;
    if (hasSource) alSourceStop(source);
}

void AudioObject::rewindPlayback() {
    if (simulated()) clockPosition = 0.0f;
    const float offset = getOffset();
    if (offset == 0.0f) playing = false;
    // The position rewound to: a playing stream reports from its start again.
    lastOffset = 0.0f;
    ended = false;
    if (simulated()) return;
    rewindPending = true;
    if (hasSource) alSourceRewind(source);
}

void AudioObject::setOffset(float seconds) {
    if (simulated()) {
        clockPosition = seconds;
    } else if (isStream()) {
        seekPending = seconds;
        lastOffset = seconds;
    } else if (hasSource) {
        alSourcef(source, AL_SEC_OFFSET, seconds);
    }
}

float AudioObject::getOffset() {
    if (simulated()) return clockPosition;
    alGetError();
    acquireSource();
    if (isStream()) {
        if (!playing && !paused) return 0.0f;
        float current = 0.0f;
        alGetSourcef(source, AL_SEC_OFFSET, &current);
        float base;
        if (savedOffset <= current || !restarted) {
            savedOffset = current;
            restarted = false;
            restartOffset = -1.0f;
            base = current;
        } else if (restartOffset != -1.0f && restartOffset > current) {
            restarted = false;
            restartOffset = current;
            base = current;
        } else {
            restartOffset = savedOffset;
            base = savedOffset;
        }
        float offset = base + queueTimes[0];
        if (lastOffset != -1.0f && lastOffset > offset && playing) offset = lastOffset;
        lastOffset = offset;
        return offset;
    }
    float offset = 0.0f;
    alGetSourcef(source, AL_SEC_OFFSET, &offset);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        message("audio offset error (" + file.relative() + "): '" + alErrorText(error) + "'");
    }
    return offset;
}

std::string AudioObject::stateName() const {
    if (playing) return "playing";
    if (stopped) return "stopped";
    if (paused) return "paused";
    return "";
}

// ---------------------------------------------------------------------------------------
// Streaming

void AudioObject::detachBuffers() {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
}

void AudioObject::seekDecoderToOffset() { ov_time_seek(&decoder, getOffset()); }

void AudioObject::endStream() {
    singleBuffer = false;
    playing = false;
    stopped = true;
    paused = false;
    ended = true;
    detachBuffers();
    releaseSlot();
}

void AudioObject::restartQueue() {
    detachBuffers();
    queueTimes[0] = queueTimes[1] = queueTimes[2] = 0.0f;
    fillStreamBuffer(streamBuffers[0]);
    fillStreamBuffer(streamBuffers[1]);
    alSourceQueueBuffers(source, 2, streamBuffers);
    alSourcePlay(source);
}

int AudioObject::fillStreamBuffer(uint32_t target) {
    if (rewindPending) {
        ov_raw_seek(&decoder, 0);
        queueTimes[2] = 0.0f;
        rewindPending = false;
    }
    if (seekPending >= 0.0f) {
        ov_time_seek(&decoder, seekPending);
        queueTimes[2] = seekPending;
        seekPending = -1.0f;
    }

    // Main thread only: one work area serves every stream.
    static char data[streamBufferSize];
    int size = 0;
    bool rewound = false;  // back at the start with nothing decoded since
    while (size < streamBufferSize) {
        int bitstream = 0;
        const long result = ov_read(&decoder, data + size, streamBufferSize - size, 0, 2, 1, &bitstream);
        if (result < 0) return -1;
        if (result > 0) {
            size += static_cast<int>(result);
            rewound = false;
            continue;
        }
        // A looping stream that yields nothing from its start would loop here for ever.
        if (!loop || rewound) break;
        ov_raw_seek(&decoder, 0);
        rewound = true;
    }

    queueTimes[0] = queueTimes[1];
    queueTimes[1] = queueTimes[2];
    queueTimes[2] = static_cast<float>(ov_time_tell(&decoder));
    if (size == 0) return 0;
    alBufferData(target, format, data, size, static_cast<ALsizei>(info->rate));
    return 1;
}

bool AudioObject::updateStream() {
    ALint looping = 0;
    alGetSourcei(source, AL_LOOPING, &looping);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    ALint queued = 0;
    ALint state = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source, AL_SOURCE_STATE, &state);

    const bool starved = playing && (state == AL_STOPPED || (!paused && state == AL_PAUSED));
    if (starved && !exhausted) {
        alSourcePlay(source);
        alSourcef(source, AL_SEC_OFFSET, savedOffset);
        restarted = true;
    } else {
        alGetSourcef(source, AL_SEC_OFFSET, &savedOffset);
    }
    if (rewindPending && state == AL_INITIAL && !exhausted) alSourcePlay(source);
    if (paused || stopped) detachBuffers();
    if (rewindPending && state == AL_PLAYING) restartQueue();
    if (seekPending >= 0.0f && state == AL_PLAYING) restartQueue();

    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (singleBuffer) {
        if (state == AL_INITIAL) {
            alSourcePlay(source);
        } else if (state == AL_STOPPED) {
            endStream();
            return false;
        }
    }
    if (queued == 1 && exhausted && state == AL_STOPPED) {
        endStream();
        return false;
    }

    bool filled = true;
    for (ALint i = 0; i < processed; ++i) {
        ALuint done = 0;
        alSourceUnqueueBuffers(source, 1, &done);
        if (done == 0) break;
        const int result = fillStreamBuffer(done);
        if (result != 0) {
            alSourceQueueBuffers(source, 1, &done);
        } else {
            exhausted = true;
            releaseSlot();
        }
        filled = result != 0;
    }
    return filled;
}

// ---------------------------------------------------------------------------------------
// Loading

int AudioObject::append(std::unique_ptr<AudioObject> sound) {
    sound->id = static_cast<int32_t>(audio.objects.size());
    audio.objects.push_back(sound.release());
    return audio.objects.back()->id;
}

int AudioObject::openDecoder(std::FILE* stream) {
    const int result = ov_open(stream, &decoder, nullptr, 0);
    if (result < 0) {
        std::fclose(stream);
        return result;
    }
    fileHandle = stream;
    decoderOpen = true;
    info = ov_info(&decoder, -1);
    comment = ov_comment(&decoder, -1);
    return 0;
}

namespace {

// A pool slot made for a sound whose load then failed is taken back, with its source and
// buffers, so that no slot names a sound that does not exist.
void discardFailedLoad(AudioObject& sound, bool slotAdded) {
    if (slotAdded) {
        audio.sources.pop_back();
        audio.priorities.pop_back();
        audio.owners.pop_back();
    }
    if (sound.hasSource) alDeleteSources(1, &sound.source);
    sound.hasSource = false;
}

}  // namespace

int AudioObject::loadWav(const Path& path) {
    auto sound = std::make_unique<AudioObject>();
    sound->type = 0;
    sound->file = path;
    const std::string file = path.relative();

    clearErrors(6);
    alGenBuffers(1, &sound->buffer);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        const std::string text = alErrorText(error);
        audioLog().writeString("[AudioObject] Error loading file:" + file + ", " + text);
        message("audio error: could not load file '" + file + "', " + text);
        return -1;
    }

    WavFile wav = readWavFile(platform::resolveForReading(path.absolute()));
    if (!wav.unsupported.empty()) {
        reportRefusal(file, wav.unsupported);
        alDeleteBuffers(1, &sound->buffer);
        return -1;
    }
    sound->stereo = wav.format == AL_FORMAT_STEREO8 || wav.format == AL_FORMAT_STEREO16;
    alBufferData(sound->buffer, wav.format, wav.samples.empty() ? nullptr : wav.samples.data(),
                 static_cast<ALsizei>(wav.samples.size()), wav.frequency);
    wav.samples = {};
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        const std::string text = alErrorText(error);
        audioLog().writeString("[AudioObject] Error loading file:" + file + ", " + text);
        message("audio error: could not loading file '" + file + "', " + text);
        alDeleteBuffers(1, &sound->buffer);
        return -1;
    }

    alGenSources(1, &sound->source);
    sound->hasSource = true;
    sound->slot = audio.addSlot(sound->source, static_cast<int32_t>(audio.objects.size()));
    alSourcei(sound->source, AL_BUFFER, static_cast<ALint>(sound->buffer));
    alSourcef(sound->source, AL_PITCH, 1.0f);
    alSourcef(sound->source, AL_GAIN, 1.0f);
    alSourcei(sound->source, AL_LOOPING, sound->loop ? AL_TRUE : AL_FALSE);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        audioLog().writeString("[AudioObject] Error 2 loading file:" + file);
        message("audio wav error: error '" + alErrorText(error) + "' loading file '" + file + "'");
        discardFailedLoad(*sound, true);
        alDeleteBuffers(1, &sound->buffer);
        return -1;
    }
    return append(std::move(sound));
}

int AudioObject::loadOgg(const Path& path) {
    auto sound = std::make_unique<AudioObject>();
    sound->type = 1;
    sound->streaming = true;
    sound->file = path;
    const std::string file = path.relative();
    alGetError();

    std::FILE* stream = std::fopen(platform::resolveForReading(path.absolute()).c_str(), "rb");
    if (stream == nullptr) {
        message("Could not open Ogg file.");
        return -1;
    }
    if (const int result = sound->openDecoder(stream); result < 0) {
        message(std::string("Could not open Ogg stream. ") + oggErrorText(result));
        return -1;
    }
    if (const std::string reason = unsupportedChannels(sound->info->channels); !reason.empty()) {
        reportRefusal(file, reason);
        return -1;
    }
    sound->stereo = sound->info->channels != 1;
    sound->format = sound->stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    sound->length = static_cast<float>(ov_time_total(&sound->decoder, -1));

    alGetError();
    alGenBuffers(2, sound->streamBuffers);
    alGenSources(1, &sound->source);
    bool slotAdded = false;
    const ALenum generated = alGetError();
    if (generated == AL_OUT_OF_MEMORY || generated == AL_INVALID_VALUE) {
        // No source left: the sound takes a slot of the pool when it is first played.
        sound->hasSource = false;
    } else if (generated != AL_NO_ERROR) {
        alDeleteBuffers(2, sound->streamBuffers);
        return -1;
    } else {
        sound->hasSource = true;
        sound->slot = audio.addSlot(sound->source, static_cast<int32_t>(audio.objects.size()));
        slotAdded = true;
    }
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        audioLog().writeString("[AudioObject] Error 2 loading file:" + file);
        message("audio wav error: error '" + alErrorText(error) + "' loading file '" + file + "'");
        discardFailedLoad(*sound, slotAdded);
        alDeleteBuffers(2, sound->streamBuffers);
        return -1;
    }
    return append(std::move(sound));
}

int AudioObject::loadWavNoDevice(const Path& path) {
    const std::string osPath = platform::resolveForReading(path.absolute());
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
    sound->clockLength = wav.length();
    return append(std::move(sound));
}

int AudioObject::loadOggNoDevice(const Path& path) {
    auto sound = std::make_unique<AudioObject>();
    sound->type = 1;
    sound->file = path;
    const std::string file = path.relative();
    std::FILE* stream = std::fopen(platform::resolveForReading(path.absolute()).c_str(), "rb");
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
    sound->clockLength = static_cast<float>(ov_time_total(&sound->decoder, -1));
    return append(std::move(sound));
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

int Audio::loadFile(const Path& path) {
    const std::string relative = path.relative();
    if (!platform::fileExists(platform::resolveForReading(path.absolute()))) {
        audioLog().writeString("[AudioObject] Error, file '" + relative + "' doesn't exist");
        ScriptMessages::instance().add("audio error: file '" + relative + "' doesn't exist");
        return -1;
    }
    for (const AudioObject* object : audio.objects) {
        if (object->file.text == path.text) {
            ScriptMessages::instance().note(
                "NOTE: the file " + relative +
                " was already loaded as another audio object.  This is not an error, but may "
                "not be what was intended");
        }
    }
    const std::string extension = extensionOf(path.text);
    // A device that can give no context now plays the sound on the clock, as no device does.
    const bool withDevice = (extension == "wav" || extension == "ogg") && hardware.audio && audio.openMixingContext();
    if (extension == "wav") return withDevice ? AudioObject::loadWav(path) : AudioObject::loadWavNoDevice(path);
    if (extension == "ogg") return withDevice ? AudioObject::loadOgg(path) : AudioObject::loadOggNoDevice(path);
    const std::string text = "unknown filetype '" + extension + "' for file '" + path.text + "'";
    audioLog().writeString("[AudioObject] error: " + text);
    ScriptMessages::instance().add("audio error: " + text);
    return -1;
}
