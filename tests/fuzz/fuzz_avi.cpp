#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/AviStream.h"

namespace {

// The readers open files by name: each input is written to one file of this process.
const std::string& inputFile() {
    static const std::string path = [] {
        char name[] = "fuzz-avi-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = inputFile();
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    platform::AviOpenError error;
    std::string reason;
    platform::AviStreamPtr stream = platform::openAviStream(path, error, reason);
    if (!stream) {
        if (error == platform::AviOpenError::None || reason.empty()) std::abort();
        return 0;
    }
    const platform::AviStreamInfo info = platform::aviStreamInfo(*stream);
    if (info.width <= 0 || info.height <= 0 || info.frameCount < 0) std::abort();
    // Pictures of the size the engine would ask for, read forwards, backwards and past the end.
    const int width = info.width > 1024 ? 1024 : info.width;
    const int height = info.height > 1024 ? 1024 : info.height;
    const int stride = (3 * width + 3) & ~3;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height);
    const int last = info.frameCount - 1;
    for (int index : {0, 1, 2, last, 1, last + 1, -1})
        platform::readAviFrame(*stream, index, pixels.data(), width, height, stride);
    return 0;
}
