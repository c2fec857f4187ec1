#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Path.h"
#include "core/Vector3.h"
#include "media/OggDecoder.h"

// One loaded sound: a WAV file in one OpenAL buffer, an Ogg Vorbis stream decoded into two
// queued buffers while it plays, or, loaded without a device, only a length that a
// simulated clock plays through. A stream's file is open only while the sound plays from it:
// a loaded sound holds no descriptor, and a file that fails while it plays stops the sound
// with the cause.
class AudioObject {
public:
    // Bytes of one stream buffer.
    static constexpr int streamBufferSize = 131072;

    AudioObject() = default;
    ~AudioObject();
    AudioObject(const AudioObject&) = delete;
    AudioObject& operator=(const AudioObject&) = delete;

    bool clocked = false;      // loaded without a device: the simulated clock stands in
    float clockLength = 0.0f;  // the seconds the clock plays through
    float clockPosition = 0.0f;
    float queueTimes[3] = {0.0f, 0.0f, 0.0f};  // decoder times: first buffer, second, end
    uint32_t buffer = 0;
    uint32_t streamBuffers[2] = {0, 0};
    uint32_t source = 0;
    bool hasSource = false;
    int32_t slot = 0;
    int32_t id = -1;
    int32_t format = 0;
    // A stream's decoder over its file, while the sound plays from it; null otherwise.
    std::unique_ptr<OggDecoder> decoder;
    int32_t channels = 0;       // an Ogg file's channels as it loaded
    float decoderTime = 0.0f;   // where a stream's decoder starts when it is opened again
    bool rewindPending = false;
    float seekPending = -1.0f;
    bool exhausted = false;
    bool ended = false;
    float fadeStop = 0.0f;
    float fadePause = 0.0f;
    float fadeIn = 0.0f;
    float lastOffset = -1.0f;
    bool singleBuffer = false;
    bool playPending = false;
    bool restarted = false;
    float restartOffset = -1.0f;
    float savedOffset = 0.0f;
    float length = 0.0f;  // the sound's seconds, as s:length() gives them, however it loaded
    float rampTarget = -1.0f;
    float rampVolume = -1.0f;
    Path file;
    int32_t type = 0;  // 0 WAV, 1 Ogg Vorbis
    bool stereo = false;
    bool loop = true;
    bool playing = false;
    bool paused = false;
    bool stopped = false;
    bool streaming = false;
    Vector3 position;
    float fadeTime = 0.0f;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool directional = false;
    float range = 0.0f;

    void update();
    void startPlayback();
    void pausePlayback();
    void stopPlayback();
    void rewindPlayback();
    void setOffset(float seconds);
    float getOffset();
    std::string stateName() const;
    // 1 filled, 0 no data, -1 decoding error.
    int fillStreamBuffer(uint32_t target);
    bool updateStream();
    void acquireSource();
    // A stream's decoder is opened on the file for a start (at `decoderTime`, or where a
    // pending rewind or seek puts it); false when the file fails, which stops the sound.
    bool openStream();

    // Each returns the new sound's id, or -1 after reporting why.
    static int loadWav(const Path& path);
    static int loadOgg(const Path& path);
    static int loadWavNoDevice(const Path& path);
    static int loadOggNoDevice(const Path& path);

private:
    // How it was loaded, not its length: a sound of no length loaded without a device went
    // to OpenAL, where it has neither a source nor a context.
    bool simulated() const { return clocked; }
    // The simulated clock's frame step: a playing sound moves on by the seconds, and at its
    // length starts again or, not looping, stops.
    void stepClock(float seconds);
    bool isStream() const { return type == 1 && streaming; }
    void releaseSlot();
    void takeSlot();
    // Stops the source and detaches every buffer queued on it.
    void detachBuffers();
    // The stream ran out: it rests stopped until a rewind.
    void endStream();
    // Both buffers filled from the decoder's position and queued, then played.
    void restartQueue();
    // Closes the decoder and its file; the next start opens them at `seconds`.
    void closeStream(float seconds);
    // At a pause the next start decodes from the position heard.
    void parkStream();
    // The stream's file failed while the sound played: one line says why, and the sound stops
    // as a stop does.
    void failStream(const std::string& reason);
    // Opens a decoder on an Ogg file to load it; null after reporting why, with the messages
    // of a load with (`withDevice`) or without a device.
    static std::unique_ptr<OggDecoder> openOggToLoad(const Path& path, bool withDevice);
    // The sound's id once appended to the sound list.
    static int append(std::unique_ptr<AudioObject> sound);
};

// The text of a vorbisfile error code.
const char* oggErrorText(int code);
