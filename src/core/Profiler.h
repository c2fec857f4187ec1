#pragma once

#include <cstdint>
#include <map>
#include <string>

// The frame clock: frame rate over quarter-second spans, the time factor that scales
// per-frame motion to 60 frames per second, the frame count, named sections timed with
// the high-resolution counter and named wall-clock timers.
class Profiler {
public:
    // Replaceable clock, so tests can drive the profiler with a fake one.
    using TickSource = uint64_t (*)();    // milliseconds
    using CounterSource = int64_t (*)();  // high-resolution ticks
    // nullptr restores the platform clock for that source.
    static void setClockSource(TickSource ticks, CounterSource counter);
    // Milliseconds of the frame clock (the replaced one while a test sets it).
    static uint64_t ticks();

    Profiler();

    // Once per frame: frame rate, time factor and frame count.
    void beginFrame();
    void updateFps();

    void start(std::string name);
    void stop(const std::string& name, bool accumulate);
    void reset(const std::string& name);

    void startTimer(const std::string& name);
    double timer(const std::string& name);

    std::map<std::string, int64_t> totals;
    std::map<std::string, int64_t> starts;
    std::map<std::string, double> timers;
    float rate;
    float fps;
    float timeFactor;
    float frameTime;
    // Frames since start. A double counts every frame exactly (a float stops at 2^24, about
    // 77 hours at 60 frames per second), and the script sees the same numbers.
    double frameCount;
};

// Frame-rate measurement state: frames counted since the last mark and the mark's time
// in seconds.
extern double framesSinceMark;
extern double markTime;

extern Profiler profiler;
