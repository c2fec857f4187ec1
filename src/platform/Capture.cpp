/*
 * Reads still pictures from video devices through V4L2 and hands them out as BGR frames with rows
 * bottom-up. Opening a device negotiates a pixel layout, maps the driver's buffers into memory and
 * starts streaming; the caller then holds an integer handle. A grab waits for a filled buffer,
 * converts it into the caller's frame and gives the buffer back to the driver. The free functions
 * at the end choose between this backend and an installed one, and keep the list of devices found
 * until the backend is changed.
 */
#include "platform/Capture.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

namespace platform {
namespace {

// A signal can interrupt an ioctl before it has done its work, so EINTR repeats the call. Any
// other failure returns with errno untouched, which the callers turn into their error text.
int retryIoctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

std::string devicePath(int index) { return "/dev/video" + std::to_string(index); }

uint8_t clampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// Rows of `source` (top-down, `stride` bytes apart) into `frame` as BGR bottom-up.
void convertToBgr(uint32_t format, const uint8_t* source, size_t size, int width, int height, int stride,
                  CaptureFrame& frame) {
    frame.width = width;
    frame.height = height;
    // Cleared to zero first, so whatever the source does not cover stays black: the rows after a
    // short picture's end, and the last column of a YUYV picture of odd width.
    frame.pixels.assign(static_cast<size_t>(width) * height * 3, 0);
    for (int y = 0; y < height; ++y) {
        const size_t rowStart = static_cast<size_t>(y) * stride;
        if (rowStart >= size) break;
        const uint8_t* row = source + rowStart;
        const size_t available = size - rowStart;
        // Turns the picture over: with a height of 480, source row 0 lands in output row 479 and
        // source row 479 in output row 0.
        uint8_t* out = frame.pixels.data() + static_cast<size_t>(height - 1 - y) * width * 3;
        if (format == V4L2_PIX_FMT_YUYV) {
            // Four bytes (Y0 U Y1 V) carry two pixels, so a pair is converted only when both
            // pixels lie within the width and all four bytes within the data.
            for (int x = 0; x + 1 < width && static_cast<size_t>(2 * x + 4) <= available; x += 2) {
                const uint8_t* p = row + 2 * x;
                const int u = p[1] - 128, v = p[3] - 128;
                for (int k = 0; k < 2; ++k) {
                    // Fixed-point arithmetic scaled by 256, where adding 128 rounds before the
                    // shift. With neutral colour (U and V of 128), Y of 16 gives 0 and Y of 235
                    // gives (65262 + 128) >> 8 = 255. Y of 0 comes out at -19, which is why each
                    // result is clamped.
                    const int c = 298 * (p[2 * k] - 16);
                    uint8_t* pixel = out + 3 * (x + k);
                    pixel[0] = clampByte((c + 516 * u + 128) >> 8);
                    pixel[1] = clampByte((c - 100 * u - 208 * v + 128) >> 8);
                    pixel[2] = clampByte((c + 409 * v + 128) >> 8);
                }
            }
        } else {
            // Stops at the picture's width, as the stride may include padding, and at the end of
            // the data; the loop then takes whole pixels only.
            const size_t bytes = std::min(available, static_cast<size_t>(width) * 3);
            for (size_t i = 0; i + 2 < bytes; i += 3) {
                const bool rgb = format == V4L2_PIX_FMT_RGB24;
                out[i] = row[rgb ? i + 2 : i];
                out[i + 1] = row[i + 1];
                out[i + 2] = row[rgb ? i : i + 2];
            }
        }
    }
}

// Streaming capture through memory-mapped driver buffers.
class V4l2Backend final : public CaptureBackend {
public:
    // Opens the device just long enough to ask what it can do, and starts no stream. A node that
    // cannot be opened or queried counts as absent.
    bool answers(int index) override {
        const int fd = ::open(devicePath(index).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        v4l2_capability capability{};
        bool capture = false;
        if (retryIoctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
            // One driver may serve several nodes: `capabilities` then describes the whole device
            // and `device_caps` this node alone, so the latter decides when the driver fills it
            // in.
            const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                                  : capability.capabilities;
            capture = (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
        }
        ::close(fd);
        return capture;
    }

    int open(int index, std::string& error) override {
        Device device;
        device.fd = ::open(devicePath(index).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (device.fd < 0) {
            error = devicePath(index) + ": " + std::strerror(errno);
            return -1;
        }
        // A start that fails halfway may leave some buffers mapped, so `stop` releases what there
        // is along with the descriptor.
        if (!start(device, error)) {
            stop(device);
            return -1;
        }
        const int handle = nextHandle++;
        // The map receives a plain copy of the descriptor and mappings. Device has no destructor,
        // so the local one going out of scope releases nothing.
        devices[handle] = device;
        return handle;
    }

    bool grab(int handle, CaptureFrame& frame, std::string& error) override {
        const auto found = devices.find(handle);
        if (found == devices.end()) {
            error = "device not open";
            return false;
        }
        Device& device = found->second;
        pollfd waiting{device.fd, POLLIN, 0};
        // The descriptor is non-blocking, so the waiting happens here, for at most 2000 ms, and
        // not in the dequeue.
        if (poll(&waiting, 1, 2000) <= 0) {
            error = "no picture within 2 seconds";
            return false;
        }
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (retryIoctl(device.fd, VIDIOC_DQBUF, &buffer) < 0 || buffer.index >= device.buffers.size()) {
            error = std::string("dequeue failed: ") + std::strerror(errno);
            return false;
        }
        const Mapping& mapping = device.buffers[buffer.index];
        // A byte count of 0 is taken as a full buffer, and a count above the mapping's length is
        // cut to it, so the conversion never reads beyond the mapping.
        const size_t used = std::min<size_t>(buffer.bytesused ? buffer.bytesused : mapping.length, mapping.length);
        convertToBgr(device.format, static_cast<const uint8_t*>(mapping.start), used, device.width, device.height,
                     device.stride, frame);
        // Requeued only after the conversion, since the driver may write into the buffer again
        // from here on. Without this the driver would run out of buffers after a few grabs.
        retryIoctl(device.fd, VIDIOC_QBUF, &buffer);
        return true;
    }

    // An unknown or already closed handle is ignored. Handles count upwards and are not given out
    // again, so an old one cannot reach a device opened later.
    void close(int handle) override {
        const auto found = devices.find(handle);
        if (found == devices.end()) return;
        stop(found->second);
        devices.erase(found);
    }

private:
    struct Mapping {
        void* start = MAP_FAILED;
        size_t length = 0;
    };
    struct Device {
        int fd = -1;
        uint32_t format = 0;
        int width = 0, height = 0, stride = 0;
        std::vector<Mapping> buffers;
        bool streaming = false;
    };

    static bool start(Device& device, std::string& error) {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryIoctl(device.fd, VIDIOC_G_FMT, &format) < 0) {
            error = std::string("no video format: ") + std::strerror(errno);
            return false;
        }
        // Keep the driver's size; ask for a pixel layout this code converts.
        for (uint32_t wanted : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_RGB24}) {
            format.fmt.pix.pixelformat = wanted;
            format.fmt.pix.field = V4L2_FIELD_ANY;
            // A driver may accept the request yet put another layout in its place, so success
            // alone does not end the search: the layout it returned must be the one asked for.
            if (retryIoctl(device.fd, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == wanted) break;
        }
        const v4l2_pix_format& pix = format.fmt.pix;
        if (pix.pixelformat != V4L2_PIX_FMT_YUYV && pix.pixelformat != V4L2_PIX_FMT_BGR24 &&
            pix.pixelformat != V4L2_PIX_FMT_RGB24) {
            error = "the camera offers no YUYV, BGR24 or RGB24 pictures";
            return false;
        }
        const uint32_t bytesPerPixel = pix.pixelformat == V4L2_PIX_FMT_YUYV ? 2 : 3;
        if (pix.width == 0 || pix.height == 0 || pix.width > 8192 || pix.height > 8192) {
            error = "unusable picture size";
            return false;
        }
        device.format = pix.pixelformat;
        device.width = static_cast<int>(pix.width);
        device.height = static_cast<int>(pix.height);
        // Rows may be padded, so the driver's figure is used when it is larger. A YUYV picture 640
        // wide has at least 640 * 2 = 1280 bytes a row, even if the driver reports 0.
        device.stride = static_cast<int>(std::max(pix.bytesperline, pix.width * bytesPerPixel));

        v4l2_requestbuffers request{};
        request.count = 2;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (retryIoctl(device.fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) {
            error = std::string("no capture buffers: ") + std::strerror(errno);
            return false;
        }
        // The driver writes the number of buffers it granted back into `count`, which may differ
        // from the 2 requested, so the loop follows the returned value.
        for (uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (retryIoctl(device.fd, VIDIOC_QUERYBUF, &buffer) < 0) {
                error = std::string("capture buffer query failed: ") + std::strerror(errno);
                return false;
            }
            Mapping mapping;
            mapping.length = buffer.length;
            mapping.start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, device.fd, buffer.m.offset);
            if (mapping.start == MAP_FAILED) {
                error = std::string("capture buffer mapping failed: ") + std::strerror(errno);
                return false;
            }
            // Recorded before it is queued, so that `stop` also unmaps this buffer if the queueing
            // fails. Only successful mappings enter the list.
            device.buffers.push_back(mapping);
            if (retryIoctl(device.fd, VIDIOC_QBUF, &buffer) < 0) {
                error = std::string("capture buffer queueing failed: ") + std::strerror(errno);
                return false;
            }
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryIoctl(device.fd, VIDIOC_STREAMON, &type) < 0) {
            error = std::string("capture does not start: ") + std::strerror(errno);
            return false;
        }
        device.streaming = true;
        return true;
    }

    // Also serves a device that never got as far as streaming. The stream is ended before its
    // buffers are unmapped, and the descriptor is closed last because the stream-off call needs
    // it.
    static void stop(Device& device) {
        if (device.streaming) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            retryIoctl(device.fd, VIDIOC_STREAMOFF, &type);
        }
        for (const Mapping& mapping : device.buffers) munmap(mapping.start, mapping.length);
        device.buffers.clear();
        if (device.fd >= 0) ::close(device.fd);
        device.fd = -1;
    }

    std::map<int, Device> devices;
    int nextHandle = 1;
};

V4l2Backend v4l2Backend;
CaptureBackend* installed = nullptr;
// No value means not probed yet, while an empty list means probed and nothing found, which is not
// probed again.
std::optional<std::vector<int>> probed;

}  // namespace

CaptureBackend& captureBackend() { return installed ? *installed : v4l2Backend; }

// Null brings back the V4L2 backend. The pointer is kept without ownership, so the backend must
// outlive its use here. The device list is dropped because it came from the previous backend.
void setCaptureBackend(CaptureBackend* backend) {
    installed = backend;
    probed.reset();
}

// Probes once, in ascending index order, and returns the same list afterwards; a camera plugged in
// later does not appear until the backend is set again. That call also ends the life of the list
// behind a reference obtained earlier.
const std::vector<int>& captureDevices() {
    if (!probed) {
        probed.emplace();
        for (int index = 0; index < maxCaptureDevices; ++index)
            if (captureBackend().answers(index)) probed->push_back(index);
    }
    return *probed;
}

}  // namespace platform
