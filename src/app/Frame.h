#pragma once

#include "core/Path.h"

struct AppRenderState;

// One frame of the main loop: updateFrame, renderFrame, then the buffer swap. Both run
// with the window's GL context current.
void updateFrame();
void renderFrame(AppRenderState& render);

// Milliseconds one limiter sleep lasts for a rate of `fps` frames per second, given the
// seconds since the profiler's last frame-rate mark: 1000 / fps - frameTime, cut toward
// zero. 0 (no sleep) for a rate of 0, or when the result is not positive.
int frameLimitSleep(float fps, float frameTime);

// The frame limiter: the pause rate while paused, then the frame-rate limit.
void limitFrameRate();

// Saves the back buffer (`width` x `height` from the lower-left corner, rows of exactly
// width x 3 bytes, bottom row first) by the path's extension; false when nothing was
// written.
bool captureFrame(const Path& path, int width, int height);
