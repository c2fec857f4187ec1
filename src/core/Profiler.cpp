/*
 * Measures the frame rate from a mark that updateFps moves forward, and derives the motion factor
 * from it in beginFrame. Sections and timers are separate: they keep their starts in maps by name,
 * sections in counter ticks and timers in seconds. All of them read the clock through the
 * replaceable sources.
 */
#include "core/Profiler.h"

#include "core/EngineSettings.h"
#include "core/ScriptMessages.h"
#include "platform/Clock.h"

namespace {
Profiler::TickSource tickSource = nullptr;
Profiler::CounterSource counterSource = nullptr;

uint64_t ticksNow() { return tickSource ? tickSource() : platform::tickCount(); }
int64_t counterNow() { return counterSource ? counterSource() : platform::highResCounter(); }
double secondsNow() { return static_cast<double>(ticksNow()) * 0.001; }
}  // namespace

double framesSinceMark = 0;
double markTime = 0;

Profiler profiler;

void Profiler::setClockSource(TickSource ticks, CounterSource counter) {
    // Marks, starts and timers already taken are kept, so a switch in the middle of a measurement
    // mixes two clocks.
    tickSource = ticks;
    counterSource = counter;
}

uint64_t Profiler::ticks() { return ticksNow(); }

Profiler::Profiler() : rate(60.0f), fps(0), timeFactor(1.0f), frameTime(0), frameCount(0) {}

void Profiler::beginFrame() {
    updateFps();
    // Until the first rate is measured there is none to scale by: the factor keeps its
    // start value instead of rate / 1, which moved everything sixty frames' worth a frame.
    timeFactor = fps > 0 ? rate / (fps > 1 ? fps : 1.0f) : 1.0f;
    frameCount += 1;
}

void Profiler::updateFps() {
    double now = secondsNow();
    framesSinceMark += 1;
    double elapsed = now - markTime;
    // This is the time since the mark, not since the previous frame.
    frameTime = static_cast<float>(elapsed);
    if (elapsed > 0.25 && elapsed < 1) {
        markTime = now;
        // The span counts as a quarter second, whatever its exact length: 15 frames give 60.
        fps = static_cast<float>(framesSinceMark * 4);
        framesSinceMark = 0;
    } else if (elapsed > 1) {
        // Before the settings record exists its default (on) applies.
        if (!engineSettings || engineSettings->logDroppedFrames)
            ScriptMessages::instance().note("DROPPEDFRAME");
        // The long span is discarded and fps keeps its last value, so one stall does not distort
        // the time factor.
        markTime = now;
        framesSinceMark = 0;
    }
}

void Profiler::start(std::string name) { starts[std::move(name)] = counterNow(); }

void Profiler::stop(const std::string& name, bool accumulate) {
    int64_t now = counterNow();
    int64_t elapsed = now - starts[name];
    int64_t& total = totals[name];
    // Sections run for 30 and then 50 ticks total 80 when accumulated, otherwise 50.
    if (accumulate) elapsed += total;
    total = elapsed;
}

void Profiler::reset(const std::string& name) {
    // A new start is needed before the next stop, which would otherwise measure from 0.
    starts[name] = 0;
    totals[name] = 0;
}

void Profiler::startTimer(const std::string& name) { timers[name] = secondsNow(); }

double Profiler::timer(const std::string& name) {
    double now = secondsNow();
    // Reading leaves the timer running, so later calls still measure from the same start.
    return now - timers[name];
}
