/*
 * Keeps one handle to the first listed capture device and takes single pictures through it. A
 * connection must succeed before a grab can; connecting, grabbing and disconnecting each start by
 * clearing the last error, so a caller has to read it before the next call. The handle and the
 * driver number change together, both -1 while nothing is open.
 */
#include "media/CVFWCapture.h"

#include "core/Logger.h"

namespace {
constexpr int generalFailure = 1;
constexpr int noDriver = 20;
}  // namespace

CVFWCapture::~CVFWCapture() { disconnect(); }

void CVFWCapture::clearError() {
    errorCode = 0;
    errorText.clear();
}

void CVFWCapture::fail(const std::string& text) {
    // The first code and the first text since the last clear win; the text is cut to 100
    // characters.
    if (errorCode == 0) errorCode = generalFailure;
    if (errorText.empty()) errorText = text.substr(0, 100);
}

bool CVFWCapture::init() {
    disconnect();
    platform::captureDevices();
    if (connect()) return true;
    fail("no capture device could be connected");
    disconnect();
    return false;
}

bool CVFWCapture::connect() {
    clearError();
    const auto& devices = platform::captureDevices();
    if (devices.empty()) {
        errorCode = noDriver;
        return false;
    }
    // Already connected: opening again would overwrite the handle and leave the old one unclosed.
    if (driver == 0) return true;
    std::string error;
    handle = platform::captureBackend().open(devices.front(), error);
    if (handle < 0) {
        fail(error);
        Logs::channel(LogChannel::Video).writeString("capture device " + std::to_string(devices.front()) + ": " + error);
        return false;
    }
    driver = 0;
    return true;
}

void CVFWCapture::disconnect() {
    clearError();
    if (handle >= 0) platform::captureBackend().close(handle);
    handle = -1;
    driver = -1;
}

bool CVFWCapture::grabFrame(platform::CaptureFrame& frame) {
    clearError();
    std::string error;
    if (handle < 0) {
        fail("not connected");
        return false;
    }
    if (!platform::captureBackend().grab(handle, frame, error)) {
        fail(error);
        return false;
    }
    return true;
}
