#pragma once

// A capture backend for tests: devices that answer as the test says, pictures of one
// colour that changes with every grab (avitest::colourOf of the grab count).
#include <algorithm>
#include <vector>

#include "AviClips.h"
#include "platform/Capture.h"

class FakeCamera : public platform::CaptureBackend {
public:
    std::vector<int> present{0};
    bool failOpen = false;
    bool failGrab = false;
    int width = 64;
    int height = 48;

    int probes = 0;
    int grabs = 0;
    std::vector<int> opened;

    bool answers(int index) override {
        ++probes;
        return std::find(present.begin(), present.end(), index) != present.end();
    }
    int open(int index, std::string& error) override {
        if (failOpen) {
            error = "busy";
            return -1;
        }
        opened.push_back(index);
        return static_cast<int>(opened.size());
    }
    bool grab(int, platform::CaptureFrame& frame, std::string& error) override {
        if (failGrab) {
            error = "no picture";
            return false;
        }
        const avitest::Bgr colour = avitest::colourOf(grabs++);
        frame.width = width;
        frame.height = height;
        frame.pixels.resize(static_cast<size_t>(width) * height * 3);
        for (size_t p = 0; p < frame.pixels.size(); p += 3) {
            frame.pixels[p] = static_cast<uint8_t>(colour.b);
            frame.pixels[p + 1] = static_cast<uint8_t>(colour.g);
            frame.pixels[p + 2] = static_cast<uint8_t>(colour.r);
        }
        return true;
    }
    void close(int) override {}
};

// Installs a fake camera for one scope (the test switch of the capture layer).
class FakeCameraScope {
public:
    explicit FakeCameraScope(FakeCamera& camera) { platform::setCaptureBackend(&camera); }
    ~FakeCameraScope() { platform::setCaptureBackend(nullptr); }
    FakeCameraScope(const FakeCameraScope&) = delete;
    FakeCameraScope& operator=(const FakeCameraScope&) = delete;
};
