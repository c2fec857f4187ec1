#include "media/AudioObject.h"

#include <AL/al.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "media/Audio.h"
#include "media/AudioReports.h"
#include "media/WavFile.h"
#include "platform/FileSystem.h"

namespace {

// Loads through this many pending errors are cleared first.
void clearErrors(int count) {
    for (int i = 0; i < count; ++i) alGetError();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Streaming

void AudioObject::detachBuffers() {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
}

namespace {

std::string osPathOf(const Path& path) { return platform::resolveForReading(path.osName()); }

// What a failed open of the decoder says: the file's cause when the file failed, else
// vorbisfile's words.
std::string openFailure(const OggDecoder& decoder, int result) {
    if (result == OggDecoder::notOpened || decoder.fileFailed()) return decoder.failure();
    return oggErrorText(result);
}

}  // namespace

bool AudioObject::openStream() {
    if (decoder) return true;
    auto opened = std::make_unique<OggDecoder>();
    const int result = opened->open(osPathOf(file));
    if (result != 0) {
        failStream(openFailure(*opened, result));
        return false;
    }
    // The buffers carry the channels the file had when it loaded.
    if (opened->channels() != channels) {
        failStream("the file has " + std::to_string(opened->channels()) + " channels now, not " +
                   std::to_string(channels));
        return false;
    }
    decoder = std::move(opened);
    // A pending rewind or seek places the decoder at the first fill.
    if (!rewindPending && seekPending < 0.0f && decoderTime > 0.0f) {
        decoder->allowReads();
        ov_time_seek(decoder->vorbis(), decoderTime);
        if (decoder->fileFailed()) {
            failStream(decoder->failure());
            return false;
        }
    }
    return true;
}

void AudioObject::closeStream(float seconds) {
    decoder.reset();
    decoderTime = seconds;
}

void AudioObject::parkStream() { closeStream(getOffset()); }

void AudioObject::failStream(const std::string& reason) {
    const std::string name = file.relative();
    audioLog().writeString("[AudioObject] Error playing file:" + name + ", " + reason);
    message("audio error: could not play file '" + name + "', " + reason);
    singleBuffer = false;
    exhausted = false;
    playing = false;
    paused = false;
    stopped = true;
    rewindPending = true;
    fadeStop = 0.0f;
    fadePause = 0.0f;
    if (hasSource) detachBuffers();
    releaseSlot();
    closeStream(0.0f);
}

void AudioObject::endStream() {
    singleBuffer = false;
    playing = false;
    stopped = true;
    paused = false;
    ended = true;
    detachBuffers();
    releaseSlot();
    closeStream(0.0f);
}

void AudioObject::restartQueue() {
    detachBuffers();
    queueTimes[0] = queueTimes[1] = queueTimes[2] = 0.0f;
    fillStreamBuffer(streamBuffers[0]);
    if (!playing) return;
    fillStreamBuffer(streamBuffers[1]);
    if (!playing) return;
    alSourceQueueBuffers(source, 2, streamBuffers);
    alSourcePlay(source);
}

int AudioObject::fillStreamBuffer(uint32_t target) {
    if (!decoder) return 0;
    OggVorbis_File* vorbis = decoder->vorbis();
    decoder->allowReads();
    if (rewindPending) {
        ov_raw_seek(vorbis, 0);
        queueTimes[2] = 0.0f;
        rewindPending = false;
    }
    if (seekPending >= 0.0f) {
        ov_time_seek(vorbis, seekPending);
        queueTimes[2] = seekPending;
        seekPending = -1.0f;
    }

    // Main thread only: one work area serves every stream.
    static char data[streamBufferSize];
    int size = 0;
    bool rewound = false;  // back at the start with nothing decoded since
    while (size < streamBufferSize) {
        int bitstream = 0;
        const long result = ov_read(vorbis, data + size, streamBufferSize - size, 0, 2, 1, &bitstream);
        // vorbisfile reads a failed file as its end: the file's own state is what tells.
        if (decoder->fileFailed()) break;
        if (result < 0) return -1;
        if (result > 0) {
            size += static_cast<int>(result);
            rewound = false;
            continue;
        }
        // A looping stream that yields nothing from its start would loop here for ever.
        if (!loop || rewound) break;
        ov_raw_seek(vorbis, 0);
        rewound = true;
    }
    if (decoder->fileFailed()) {
        failStream(decoder->failure());
        return -1;
    }

    queueTimes[0] = queueTimes[1];
    queueTimes[1] = queueTimes[2];
    queueTimes[2] = static_cast<float>(ov_time_tell(vorbis));
    if (size == 0) return 0;
    alBufferData(target, format, data, size, static_cast<ALsizei>(decoder->rate()));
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
    if (!playing) return false;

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
        if (!playing) return false;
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

std::unique_ptr<OggDecoder> AudioObject::openOggToLoad(const Path& path, bool withDevice) {
    const std::string file = path.relative();
    auto decoder = std::make_unique<OggDecoder>();
    const int result = decoder->open(osPathOf(path));
    if (result == 0) return decoder;
    // The loads' own texts, then the file's cause.
    const std::string cause = decoder->fileFailed() || result == OggDecoder::notOpened ? decoder->failure() : "";
    if (withDevice && result == OggDecoder::notOpened) {
        message("Could not open Ogg file. '" + file + "': " + cause);
    } else if (withDevice) {
        message(std::string("Could not open Ogg stream. ") + oggErrorText(result) +
                (cause.empty() ? "" : " '" + file + "': " + cause));
    } else if (result == OggDecoder::notOpened) {
        message("audio error: i/o error, could not open off file '" + file + "': " + cause);
    } else {
        // The decoder's reason, as a load with a device says it ("Not Vorbis data."), when the
        // file itself did not fail.
        message("audio error: could not open ogg stream '" + file + "': " + (cause.empty() ? oggErrorText(result) : cause));
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Loading with a device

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

    // A file that does not open is refused with its cause: read as no samples, it played as
    // a sound of no length for ever.
    std::uint64_t size = 0;
    std::string cause;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(platform::openForReading(path.osName(), size, cause),
                                                           std::fclose);
    if (!stream) {
        reportRefusal(file, cause);
        alDeleteBuffers(1, &sound->buffer);
        return -1;
    }
    WavFile wav = readWav(stream.get(), true);
    stream.reset();
    if (!wav.unsupported.empty()) {
        reportRefusal(file, wav.unsupported);
        alDeleteBuffers(1, &sound->buffer);
        return -1;
    }
    sound->stereo = wav.format == AL_FORMAT_STEREO8 || wav.format == AL_FORMAT_STEREO16;
    // The frames the buffer gets over their rate: what a load without a device gives too.
    sound->length = wav.length();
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

    // What the sound needs of the file is read now; the file is opened again to play.
    const std::unique_ptr<OggDecoder> decoder = openOggToLoad(path, true);
    if (!decoder) return -1;
    if (const std::string reason = unsupportedChannels(decoder->channels()); !reason.empty()) {
        reportRefusal(file, reason);
        return -1;
    }
    sound->channels = decoder->channels();
    sound->stereo = sound->channels != 1;
    sound->format = sound->stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    sound->length = static_cast<float>(ov_time_total(decoder->vorbis(), -1));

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
