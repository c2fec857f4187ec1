/*
 * Turns an AVI file or a camera into one BGR picture buffer that update() refreshes. For a file,
 * the clock moves the frame number, the number is wrapped into the file's range, and that frame is
 * decoded only if the buffer doesn't hold it already; a camera is grabbed and stretched at every
 * update. Opening must come first, since it sets the sizes from which the buffer is made. A file
 * stream can be dropped and opened again later while name, frame number and buffer stay, and a
 * flag tells a deliberate closing from a failure.
 */
#include "media/VideoSource.h"

#include <climits>
#include <cmath>

#include "core/Logger.h"
#include "core/Numbers.h"
#include "core/ScriptMessages.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"

namespace {

VideoSource::Clock installedClock = nullptr;

uint64_t now() { return installedClock ? installedClock() : platform::tickCount(); }

Logger& videoLog() { return Logs::channel(LogChannel::Video); }

// Nearest-neighbour stretch of a bottom-up BGR picture into another.
void stretch(const platform::CaptureFrame& from, uint8_t* to, int width, int height, int stride) {
    // A picture with fewer bytes than its size calls for leaves the target as it was. Source rows
    // are packed without padding, while target rows are `stride` bytes apart.
    if (from.width <= 0 || from.height <= 0 ||
        from.pixels.size() < static_cast<size_t>(from.width) * from.height * 3)
        return;
    for (int y = 0; y < height; ++y) {
        // Rounds down, so the row stays below from.height: 240 rows stretched to 256 give row 239
        // for y = 255. The product is taken in 64 bits so that it can't overflow an int.
        const int sourceY = static_cast<int>(static_cast<int64_t>(y) * from.height / height);
        const uint8_t* row = from.pixels.data() + static_cast<size_t>(sourceY) * from.width * 3;
        uint8_t* out = to + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = row + static_cast<size_t>(static_cast<int64_t>(x) * from.width / width) * 3;
            out[3 * x] = pixel[0];
            out[3 * x + 1] = pixel[1];
            out[3 * x + 2] = pixel[2];
        }
    }
}

}  // namespace

void VideoSource::setClock(Clock source) { installedClock = source; }

int VideoSource::nextPowerOfTwo(int n) {
    // 0 means no usable size, and callers refuse the picture on it. Otherwise the result is at
    // least 2: 1 gives 2, 600 gives 1024, and 1024 stays.
    if (n <= 0 || n > 1024) return 0;
    int size = 2;
    while (size < n) size *= 2;
    return size;
}

int32_t VideoSource::frameIndexOf(double value) { return clampedInteger<int32_t>(value); }

bool VideoSource::refuseAvi(const std::string& message, const std::string& reason) {
    Logs::instance().writeString(message);
    videoLog().writeString(message + ": " + reason);
    // The box (standard error without dialogs) says why, as the video log does.
    platform::showWarningBox("Error", message + ": " + reason);
    stream.reset();
    return false;
}

void VideoSource::stopOnFailure(const std::string& message, const std::string& reason) {
    videoLog().writeString(message + ": " + reason);
    ScriptMessages::instance().add(message + ": " + reason);
    playing = false;
    // Without a stream grabFrame returns early, so the failure is reported once and not at every
    // update; the last picture stays in the buffer.
    stream.reset();
}

void VideoSource::setPlaying(bool on) {
    playing = on;
    if (!on || kind != AviFile || stream) return;
    // After closeFile the old tick is kept, so the time spent closed still counts. After a failure
    // the clock restarts, and the clip goes on from the frame where it stopped.
    reopenFile(fileClosed);
}

void VideoSource::closeFile() {
    if (kind != AviFile || !stream) return;
    stream.reset();
    fileClosed = true;
}

bool VideoSource::reopenFile(bool keepClock) {
    // Cleared before the attempt, so that update() doesn't try a file that failed again each time;
    // setPlaying(true) does.
    fileClosed = false;
    platform::AviOpenError error = platform::AviOpenError::None;
    std::string reason;
    platform::AviStreamPtr reopened = platform::openAviStream(name, error, reason);
    if (reopened && platform::aviStreamInfo(*reopened).frameCount <= 0) reason = "the stream has no frames";
    if (!reopened || !reason.empty()) {
        stopOnFailure("Failed To Open AVI Stream '" + name + "'", reason);
        return false;
    }
    // The picture keeps its size: the file's frames are stretched into it as before.
    stream = std::move(reopened);
    frameCount = platform::aviStreamInfo(*stream).frameCount;
    // The file may have become shorter since it was last open.
    if (frame > frameCount - 1) frame = 0;
    // Forces a decode even if the frame number is unchanged, as the file's content may differ.
    shown = -1;
    if (!keepClock) lastTick = now();
    return true;
}

bool VideoSource::sourceAvi(const char* file) {
    name = file ? file : "";
    const std::string streamFailure = "Failed To Open AVI Stream '" + name + "'";
    platform::AviOpenError error = platform::AviOpenError::None;
    std::string reason;
    stream = platform::openAviStream(name, error, reason);
    if (!stream) {
        if (error == platform::AviOpenError::Decoder)
            return refuseAvi("Failed To Open The AVI Frame of video '" + name + "'", reason);
        return refuseAvi(streamFailure, reason);
    }

    const platform::AviStreamInfo info = platform::aviStreamInfo(*stream);
    width = info.width;
    height = info.height;
    potWidth = nextPowerOfTwo(width);
    potHeight = nextPowerOfTwo(height);
    frameCount = info.frameCount;
    // A stream without frames has no frame time, and one above 1024 pixels no texture size.
    if (frameCount <= 0) return refuseAvi(streamFailure, "the stream has no frames");
    if (potWidth == 0 || potHeight == 0) return refuseAvi(streamFailure, "the frame size is above 1024 pixels");

    // With the file's own rate, 250 frames in 10000 ms give 40 ms a frame and 25 fps. A rate set
    // beforehand is kept, and the frame time follows from it.
    if (fps == -1.0f) {
        msPerFrame = static_cast<float>(info.lengthMs / frameCount);
        fps = 1000.0f / msPerFrame;
    } else {
        msPerFrame = 1000.0f / fps;
    }
    frame = 0;
    // Set only once every check has passed, so a refused file doesn't turn a new source into an
    // AVI one.
    kind = AviFile;
    resize();
    lastTick = now();
    Logs::instance().writeString("endsourceavi" + name);
    return true;
}

bool VideoSource::initDevice(int index) {
    name = index >= 0 && index <= 3 ? "camera-" + std::to_string(index + 1) : std::string("camera-x");
    videoLog().writeString("start init of device of '" + name + "'");
    kind = Camera;
    // The result needs no check here: without a connection the grab below fails and ends the call.
    capture.init();

    platform::CaptureFrame picture;
    if (!capture.grabFrame(picture)) {
        videoLog().write("error captureing DIB");
        return false;
    }
    width = picture.width;
    height = picture.height;
    potWidth = nextPowerOfTwo(width);
    potHeight = nextPowerOfTwo(height);
    if (potWidth == 0 || potHeight == 0) {
        videoLog().writeString("camera picture size " + std::to_string(width) + "x" + std::to_string(height) +
                               " is above 1024 pixels");
        return false;
    }
    resize();
    stretch(picture, dib.data(), dibWidthPixels, dibHeightPixels, dibStride());
    videoLog().writeString("end init of device of '" + name + "', success");
    return true;
}

bool VideoSource::resize() {
    videoLog().writeString("startresize " + std::to_string(width) + "  " + std::to_string(height));
    // A 600x400 picture gets a 1024x512 buffer with powerOfTwo set, else one of its own size.
    dibWidthPixels = powerOfTwo ? potWidth : width;
    dibHeightPixels = powerOfTwo ? potHeight : height;
    if (dibWidthPixels <= 0 || dibHeightPixels <= 0) {
        dibWidthPixels = dibHeightPixels = 0;
        dib.clear();
        return false;
    }
    // The new buffer is black and holds no frame, so `shown` is reset below; otherwise grabFrame
    // would skip decoding the current frame into it.
    dib.assign(static_cast<size_t>(dibStride()) * dibHeightPixels, 0);
    shown = -1;
    videoLog().write("endresize");
    return true;
}

void VideoSource::stepFrame() {
    if (playing) {
        // Worked out at each step, so a changed fps takes effect at once. An fps of 0 gives an
        // infinite frame time, which no elapsed time exceeds, and the frame stands still.
        msPerFrame = 1000.0f / fps;
        const uint64_t tick = now();
        const float elapsed = static_cast<float>(tick - lastTick);
        if ((msPerFrame > 0.0f && elapsed > msPerFrame) || (msPerFrame < 0.0f && elapsed > -msPerFrame)) {
            // At 25 fps, 80 ms after frame 10 this gives frame 12. At -25 fps the frame time is
            // -40 ms and the same wait gives frame 8, so the clip runs backwards. Until more than
            // one frame time has passed, lastTick stays and the wait adds up.
            frame = frameIndexOf(static_cast<double>(frame) + elapsed / msPerFrame);
            lastTick = tick;
        }
    }
    // Applied while paused too, since `frame` is public and may be set from outside. Running past
    // the end restarts at 0 whatever the overshoot; running below 0 goes to the last frame.
    if (frame > frameCount - 1) frame = 0;
    if (frame < 0) frame = frameCount - 1;
}

bool VideoSource::update() {
    switch (kind) {
    case AviFile:
        // A failed reopening has already stopped the source and reported why, so the update still
        // counts as done and the old picture remains.
        if (fileClosed && !reopenFile(true)) return true;
        stepFrame();
        grabFrame(frame);
        return true;
    case Camera:
        return grabFrame(0);
    default:
        return true;
    }
}

bool VideoSource::grabCamera() {
    platform::CaptureFrame picture;
    if (!capture.grabFrame(picture)) {
        videoLog().write("error captureing DIB");
        return false;
    }
    // The picture buffer keeps the size the texture was made with; a camera that changes
    // its picture size is stretched into it.
    width = picture.width;
    height = picture.height;
    if (!dib.empty()) stretch(picture, dib.data(), dibWidthPixels, dibHeightPixels, dibStride());
    return true;
}

bool VideoSource::grabFrame(int f) {
    if (kind == Camera) return grabCamera();
    if (kind != AviFile || !stream || dib.empty()) return false;
    // An unchanged frame decodes nothing; one that fails to decode keeps the previous picture.
    if (f == shown) return true;
    if (!platform::readAviFrame(*stream, f, dib.data(), dibWidthPixels, dibHeightPixels, dibStride())) {
        // An empty text means that only this frame failed: playing goes on, and as `shown` is
        // unchanged the same frame is tried again if asked for.
        if (const std::string failure = platform::aviStreamFailure(*stream); !failure.empty())
            stopOnFailure("Failed To Play AVI Stream '" + name + "'", failure);
        return false;
    }
    shown = f;
    return true;
}
