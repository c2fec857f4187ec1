#include "media/AudioObject.h"

#include <AL/al.h>

#include <string>

#include "core/Profiler.h"
#include "media/Audio.h"
#include "media/AudioFade.h"
#include "media/AudioReports.h"

namespace {

float distanceTo(const Vector3d& from, const Vector3& to) {
    return static_cast<float>(Vector3d::vector3Minus(to, from).length());
}

// Fade progress runs from 1 to 0 in float steps such as 1/120, which leave a remainder of
// about 1e-7 after the last one: within this of the end, a fade has ended.
constexpr float fadeEnd = 1e-5f;

}  // namespace

// ---------------------------------------------------------------------------------------
// Frame step

void AudioObject::update() {
    const float secondsPerFrame = profiler.timeFactor / profiler.rate;
    if (simulated()) {
        stepClock(secondsPerFrame);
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
    // A fade keeps the part of fadeTime it has still to run: its volume is read at the time
    // it has run so far.
    const auto faded = [this](float left, float from, float to) {
        return fadeVolume(0.0f, fadeTime, from, to, (1.0f - left) * fadeTime);
    };
    if (fadePause > 0.0f) {
        alSourcef(source, AL_GAIN, f * faded(fadePause, 1.0f, 0.0f) * volume);
        fadePause -= step;
        if (fadePause <= fadeEnd) {
            fadePause = 0.0f;
            playing = false;
            paused = true;
            stopped = false;
            if (isStream()) parkStream();
            alSourcePause(source);
        }
    } else if (fadeStop > 0.0f) {
        alSourcef(source, AL_GAIN, f * faded(fadeStop, 1.0f, 0.0f) * volume);
        fadeStop -= step;
        if (fadeStop <= fadeEnd) {
            fadeStop = 0.0f;
            playing = false;
            paused = false;
            stopped = true;
            rewindPending = true;
            alSourceStop(source);
            releaseSlot();
            if (isStream()) closeStream(0.0f);
        }
    } else if (fadeIn > 0.0f) {
        alSourcef(source, AL_GAIN, f * faded(fadeIn, 0.0f, 1.0f) * volume);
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
        if (!openStream()) return;
        lastOffset = -1.0f;
        // The first buffer starts where the decoder stands (after a pause, where it paused).
        queueTimes[0] = 0.0f;
        queueTimes[1] = 0.0f;
        queueTimes[2] = static_cast<float>(ov_time_tell(decoder->vorbis()));
        if (fillStreamBuffer(streamBuffers[0]) == 0 || !playing) return;
        singleBuffer = fillStreamBuffer(streamBuffers[1]) == 0;
        if (!playing) return;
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
    // A sound whose source went to another sound leaves that sound alone; its decoder goes
    // on from where it stood.
    if (!hasSource) {
        if (isStream() && decoder) closeStream(static_cast<float>(ov_time_tell(decoder->vorbis())));
        return;
    }
    // Paused first, so that the offset the decoder moves to is where the sound stopped and
    // not where it stood a mixer step before.
    alSourcePause(source);
    if (isStream()) parkStream();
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
    if (isStream()) closeStream(0.0f);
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
    if (isStream() && !playing) closeStream(0.0f);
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
