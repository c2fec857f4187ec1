#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One grabbed camera picture: BGR, rows bottom-up and exactly 3 x width bytes long.
struct CaptureFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Where camera pictures come from: the V4L2 devices /dev/video0 .. /dev/video9, or a
// stand-in that a test installs (no camera exists on a build machine).
class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    // Whether device `index` (0..9) answers as a capture device.
    virtual bool answers(int index) = 0;
    // An open handle to the device, or -1 with `error` set.
    virtual int open(int index, std::string& error) = 0;
    // The next picture of an open device; false with `error` set.
    virtual bool grab(int handle, CaptureFrame& frame, std::string& error) = 0;
    virtual void close(int handle) = 0;
};

constexpr int maxCaptureDevices = 10;

CaptureBackend& captureBackend();
// The test switch: the backend to use from now on, or nullptr for the V4L2 one. The
// device list is probed again for the new backend.
void setCaptureBackend(CaptureBackend* backend);

// The indices of the devices that answer as capture devices, probed once per process
// (and once more after each setCaptureBackend).
const std::vector<int>& captureDevices();

}  // namespace platform
