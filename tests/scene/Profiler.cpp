#include "core/Profiler.h"

#include "core/ScriptMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineSettingsScope.h"

namespace {

uint64_t fakeMs = 0;
int64_t fakeCounter = 0;
uint64_t fakeTicks() { return fakeMs; }
int64_t fakeHighRes() { return fakeCounter; }

// How many DROPPEDFRAME reports the newest message entry stands for: repeats of the same
// text fold into it as "DROPPEDFRAME [Xn]".
int droppedFramesInNewestEntry() {
    const auto& entries = ScriptMessages::instance().getEntries();
    if (entries.empty()) return 0;
    const std::string& newest = entries.back();
    if (newest == "DROPPEDFRAME") return 1;
    const std::string prefix = "DROPPEDFRAME [X";
    if (newest.rfind(prefix, 0) != 0) return 0;
    return std::stoi(newest.substr(prefix.size()));
}

class ProfilerTest : public testing::Test {
protected:
    void SetUp() override {
        fakeMs = 0;
        fakeCounter = 0;
        framesSinceMark = 0;
        markTime = 0;
        Profiler::setClockSource(fakeTicks, fakeHighRes);
    }
    void TearDown() override { Profiler::setClockSource(nullptr, nullptr); }

    // One frame at the given time in milliseconds.
    void frameAt(uint64_t ms) {
        fakeMs = ms;
        p.beginFrame();
    }

    Profiler p;
};

}  // namespace

// Before the first rate the time factor stays at its start value 1: motion scaled by it
// moves as at 60 frames a second instead of sixty frames' worth a frame.
TEST_F(ProfilerTest, FirstFrameCountsAsDroppedAndKeepsTheTimeFactorAtOne) {
    const int before = droppedFramesInNewestEntry();
    frameAt(3'600'000);  // an hour of uptime before the first frame

    EXPECT_EQ(p.fps, 0.0f);
    EXPECT_EQ(p.timeFactor, 1.0f);
    EXPECT_EQ(p.frameCount, 1.0f);
    EXPECT_FLOAT_EQ(p.frameTime, 3600.0f);
    EXPECT_EQ(markTime, 3600.0);
    EXPECT_EQ(framesSinceMark, 0.0);
    EXPECT_EQ(droppedFramesInNewestEntry(), before + 1);

    // Frames inside the first quarter second keep the factor at 1; the first rate sets it.
    frameAt(3'600'100);
    frameAt(3'600'200);
    EXPECT_EQ(p.fps, 0.0f);
    EXPECT_EQ(p.timeFactor, 1.0f);
    EXPECT_EQ(p.frameCount, 3.0f);
    EXPECT_FLOAT_EQ(p.frameTime, 0.2f);
    frameAt(3'600'300);  // three frames in the span: 12 frames a second
    EXPECT_EQ(p.fps, 12.0f);
    EXPECT_EQ(p.timeFactor, 5.0f);
}

TEST_F(ProfilerTest, SteadyRateCountsTheFrameThatClosesTheSpan) {
    frameAt(10'000);
    // 100 frames per second: the 26th frame is the first past a quarter second.
    for (int i = 1; i <= 25; ++i) {
        frameAt(10'000 + 10 * i);
        ASSERT_EQ(p.fps, 0.0f) << "frame " << i;
    }
    frameAt(10'260);
    EXPECT_EQ(p.fps, 104.0f);
    EXPECT_FLOAT_EQ(p.timeFactor, 60.0f / 104.0f);
    EXPECT_EQ(markTime, 10.26);
    EXPECT_EQ(framesSinceMark, 0.0);
    EXPECT_EQ(p.frameCount, 27.0f);

    // The next span measures again from the new mark.
    for (int i = 1; i <= 26; ++i) frameAt(10'260 + 10 * i);
    EXPECT_EQ(p.fps, 104.0f);
    EXPECT_FLOAT_EQ(p.frameTime, 0.26f);
}

TEST_F(ProfilerTest, SpanLengthDecidesBetweenRateDropAndWait) {
    struct Case {
        uint64_t elapsedMs;
        bool newMark;
        float fps;  // after the frame; 50 was the rate before it
    };
    const Case cases[] = {
        {250, false, 50.0f},   // not yet past a quarter second
        {251, true, 12.0f},    // three frames in the span, whatever its length
        {999, true, 12.0f},
        {1000, false, 50.0f},  // exactly one second: neither a rate nor a drop
        {1001, true, 50.0f},   // dropped: a new mark, the old rate stays
        {2000, true, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        markTime = 100.0;
        framesSinceMark = 2;
        p.fps = 50.0f;
        fakeMs = 100'000 + c.elapsedMs;
        p.updateFps();
        EXPECT_EQ(p.fps, c.fps);
        EXPECT_FLOAT_EQ(p.frameTime, c.elapsedMs * 0.001f);
        EXPECT_EQ(markTime, c.newMark ? 100.0 + c.elapsedMs * 0.001 : 100.0);
        EXPECT_EQ(framesSinceMark, c.newMark ? 0.0 : 3.0);
    }
}

TEST_F(ProfilerTest, RateBelowOneDropsEveryFrameAndKeepsTheLastRate) {
    frameAt(5'000);
    frameAt(5'500);  // one frame in half a second: 4 fps
    ASSERT_EQ(p.fps, 4.0f);
    ASSERT_EQ(p.timeFactor, 15.0f);

    const int before = droppedFramesInNewestEntry();
    for (int i = 1; i <= 3; ++i) {
        frameAt(5'500 + 2'000 * i);
        EXPECT_EQ(p.fps, 4.0f);
        EXPECT_EQ(p.timeFactor, 15.0f);
        EXPECT_EQ(markTime, (5'500 + 2'000 * i) * 0.001);
        EXPECT_FLOAT_EQ(p.frameTime, 2.0f);
    }
    EXPECT_EQ(droppedFramesInNewestEntry(), before + 3);
}

TEST_F(ProfilerTest, DroppedFramesAreReportedOnlyWhenTheSettingIsOn) {
    const EngineSettingsScope settings;
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        settings->logDroppedFrames = on;
        const size_t entries = ScriptMessages::instance().getEntries().count();
        const int before = droppedFramesInNewestEntry();
        markTime = 0;
        frameAt(7'000 + (on ? 10'000 : 0));
        EXPECT_EQ(markTime, fakeMs * 0.001);  // dropped either way
        if (on) {
            EXPECT_EQ(droppedFramesInNewestEntry(), before + 1);
        }
        else {
            EXPECT_EQ(ScriptMessages::instance().getEntries().count(), entries);
            EXPECT_EQ(droppedFramesInNewestEntry(), before);
        }
    }
}

TEST_F(ProfilerTest, TimeFactorTreatsRatesUpToOneAsOne) {
    struct Case {
        float fps;
        float timeFactor;
    };
    // fps 0 is no rate yet: the factor's start value.
    const Case cases[] = {{0.0f, 1.0f}, {0.5f, 60.0f}, {1.0f, 60.0f}, {4.0f, 15.0f}, {120.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        // A frame inside the span leaves fps as it is and recomputes the factor.
        markTime = 50.0;
        framesSinceMark = 0;
        p.fps = c.fps;
        frameAt(50'100);
        EXPECT_EQ(p.timeFactor, c.timeFactor);
    }
}

TEST_F(ProfilerTest, SectionsMeasureTheLastPairOrAccumulate) {
    fakeCounter = 1'000;
    p.start("render");
    fakeCounter = 1'300;
    p.stop("render", false);
    EXPECT_EQ(p.totals["render"], 300);

    // Without accumulation the next pair replaces the total.
    fakeCounter = 2'000;
    p.start("render");
    fakeCounter = 2'050;
    p.stop("render", false);
    EXPECT_EQ(p.totals["render"], 50);

    // Reset at the start of the frame, then every pair of the frame adds up.
    p.reset("syncto");
    EXPECT_EQ(p.starts["syncto"], 0);
    EXPECT_EQ(p.totals["syncto"], 0);
    const std::vector<std::pair<int64_t, int64_t>> pairs = {{5'000, 5'010}, {6'000, 6'025}, {7'000, 7'005}};
    for (const auto& [from, to] : pairs) {
        fakeCounter = from;
        p.start("syncto");
        fakeCounter = to;
        p.stop("syncto", true);
    }
    EXPECT_EQ(p.totals["syncto"], 40);
    p.reset("syncto");
    EXPECT_EQ(p.totals["syncto"], 0);
}

TEST_F(ProfilerTest, SectionStopWithoutStartAndRestart) {
    fakeCounter = 777;
    p.stop("never", false);  // measured from counter value 0
    EXPECT_EQ(p.totals["never"], 777);
    EXPECT_EQ(p.starts["never"], 0);

    fakeCounter = 100;
    p.start("os");
    fakeCounter = 400;
    p.start("os");  // restarts
    fakeCounter = 450;
    p.stop("os", false);
    EXPECT_EQ(p.totals["os"], 50);
}

TEST_F(ProfilerTest, TimersMeasureWallClockSeconds) {
    fakeMs = 20'000;
    p.startTimer("load");
    fakeMs = 21'500;
    EXPECT_DOUBLE_EQ(p.timer("load"), 1.5);
    fakeMs = 23'000;
    EXPECT_DOUBLE_EQ(p.timer("load"), 3.0);
    // A timer never started measures from zero: the current time in seconds.
    EXPECT_DOUBLE_EQ(p.timer("other"), 23.0);
    EXPECT_EQ(p.timers.count("other"), 1u);
}

TEST(ProfilerClock, PlatformClockDrivesTheGlobalProfiler) {
    Profiler::setClockSource(nullptr, nullptr);
    profiler.start("update");
    profiler.stop("update", false);
    EXPECT_GE(profiler.totals["update"], 0);
    profiler.startTimer("t");
    EXPECT_GE(profiler.timer("t"), 0.0);
}
