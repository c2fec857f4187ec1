#pragma once

// AVI clips for the video tests, made with the ffmpeg tool from solid frames whose colour
// encodes the frame index, so a decoded picture tells which frame it is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace avitest {

struct Bgr {
    int b, g, r;
};

// Every component a multiple of 32 apart between indices, so lossy codecs stay apart.
inline Bgr colourOf(int index) {
    return {((index / 32) % 8) * 32, ((index / 4) % 8) * 32, (index % 4) * 80};
}

// The band at the bottom of every frame, a quarter of its height, so orientation shows.
constexpr Bgr bandColour{200, 200, 200};

// Frames of colourOf(0 .. frames-1) above the band, as raw top-down BGR24 in a file.
inline bool writeRawFrames(const std::string& path, int frames, int width, int height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
    for (int i = 0; i < frames; ++i) {
        for (int y = 0; y < height; ++y) {
            const Bgr colour = y < height - height / 4 ? colourOf(i) : bandColour;
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * 3];
                p[0] = static_cast<uint8_t>(colour.b);
                p[1] = static_cast<uint8_t>(colour.g);
                p[2] = static_cast<uint8_t>(colour.r);
            }
        }
        std::fwrite(picture.data(), 1, picture.size(), file);
    }
    return std::fclose(file) == 0;
}

// Encoder options by clip kind: "rawvideo" (BGR), "mjpeg" (every frame a keyframe) and
// "mpeg4" (a keyframe every 50 frames, the others predicted from the previous one).
inline std::string encoderOptions(const std::string& kind) {
    if (kind == "rawvideo") return "-c:v rawvideo -pix_fmt bgr24";
    if (kind == "mjpeg") return "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p";
    return "-c:v mpeg4 -q:v 2 -g 50 -bf 0 -sc_threshold 1000000000";
}

// A clip of `frames` colour-coded frames at `fps` frames per second.
inline bool makeClip(const std::string& path, const std::string& kind, int frames = 250, int width = 80,
                     int height = 60, int fps = 25) {
    const std::string raw = path + ".raw";
    if (!writeRawFrames(raw, frames, width, height)) return false;
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgr24 -s " +
                                std::to_string(width) + "x" + std::to_string(height) + " -r " + std::to_string(fps) +
                                " -i '" + raw + "' " + encoderOptions(kind) + " '" + path + "'";
    const bool made = std::system(command.c_str()) == 0;
    std::remove(raw.c_str());
    return made;
}

}  // namespace avitest
