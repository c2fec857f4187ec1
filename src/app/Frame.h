#pragma once

#include <limits>
#include <string>

#include "core/Path.h"

struct AppRenderState;

// One frame of the main loop: updateFrame, renderFrame, then the buffer swap. Both run
// with the window's GL context current.
void updateFrame();
void renderFrame(AppRenderState& render);

// Milliseconds one limiter sleep lasts for a rate of `fps` frames per second, `elapsed`
// milliseconds after the frame began: 1000 / fps - elapsed, cut toward zero. 0 (no sleep) for
// a rate of 0 or less, or when the result is not positive.
int frameLimitSleep(float fps, double elapsed);

// When the frame under way began, in milliseconds of the profiler's clock. The limiter sleeps
// until the frame's deadline, one period after it began, and the next frame begins at that
// deadline; a frame that ran past it begins the next at once, with no frames hurried after.
struct FramePace {
    double began = std::numeric_limits<double>::quiet_NaN();

    // The sleep at `now` for the rates that apply (the pause rate while paused, and the frame
    // limit; 0 for none): the frame lasts the longer period. Moves `began` on to when the next
    // frame begins.
    int sleepAt(double now, float pauseFps, float limitFps);
};

// The frame limiter's pace over the run's frames.
extern FramePace framePace;

// The frame limiter: while paused the pause rate, and the frame-rate limit.
void limitFrameRate();

// Saves the back buffer (`width` x `height` from the lower-left corner, rows of exactly
// width x 3 bytes, bottom row first) by the path's extension; false when nothing was
// written, with the cause in `reason` when given.
bool captureFrame(const Path& path, int width, int height, std::string* reason = nullptr);
