#pragma once

#include <string>

#include "platform/Capture.h"

// The capture wrapper of a camera source: connects to the first capture device and grabs
// single pictures from it.
class CVFWCapture {
public:
    CVFWCapture() = default;
    virtual ~CVFWCapture();
    CVFWCapture(const CVFWCapture&) = delete;
    CVFWCapture& operator=(const CVFWCapture&) = delete;

    // Disconnects, makes sure the device list is probed, then connects.
    bool init();
    // Connects to driver 0 (the first capture device found); true when connected.
    bool connect();
    void disconnect();
    // The next picture; false with `errorCode` set when none comes.
    bool grabFrame(platform::CaptureFrame& frame);

    int driver = -1;    // connected driver, -1 = none
    int errorCode = 0;  // 1 general failure, 20 no capture driver
    std::string errorText;

private:
    void clearError();
    void fail(const std::string& text);

    int handle = -1;
};
