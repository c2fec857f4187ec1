#include "app/Frame.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <thread>
#include <limits>
#include <string>

#include "EngineSettingsScope.h"
#include "core/Logger.h"
#include "core/ScriptMessages.h"
#include "levelfile/LevelLoad.h"
#include "platform/Signals.h"
#include "script/Script.h"

TEST(FrameLimiter, SleepIsThePeriodLessTheTimeSinceTheFrameBeganCutTowardZero) {
    struct Case {
        float fps;
        double elapsed;  // milliseconds since the frame began
        int sleep;
    };
    const Case cases[] = {
        {50.0f, 0.1, 19},   // 20 - 0.1 = 19.9
        {10.0f, 0.0, 100},
        {60.0f, 11.0, 5},   // 16.67 - 11: the frame's work counts against its period
        {40.0f, 10.0, 15},
        {10.0f, 250.0, 0},  // a frame that took longer than the period sleeps not at all
        {0.0f, 0.0, 0},     // no limit
        {-5.0f, 0.0, 0},    // a negative rate never sleeps
        {2000.0f, 0.2, 0},  // 0.3 ms cuts to 0
        {1000.0f, 2.0, 0},  // negative duration
        {std::numeric_limits<float>::quiet_NaN(), 0.0, 0},
        {1e-30f, 0.0, 2147483647},
        {1e-6f, 0.0, 1000000000},
        // Odd times: no overflow, no undefined conversion.
        {10.0f, -std::numeric_limits<double>::infinity(), 2147483647},
        {10.0f, std::numeric_limits<double>::infinity(), 0},
        {10.0f, std::numeric_limits<double>::quiet_NaN(), 0},
        {10.0f, -3e38, 2147483647},
        {std::numeric_limits<float>::infinity(), 0.0, 0},
        {std::numeric_limits<float>::denorm_min(), std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.elapsed << " ms since the frame began");
        EXPECT_EQ(frameLimitSleep(c.fps, c.elapsed), c.sleep);
    }
}

// The rate a loop reaches under the limiter, on a simulated clock: each frame works, the
// limiter's sleep passes (a little late, as a real sleep wakes), and the clock the limiter
// reads is whole milliseconds. The frames of a simulated minute, after a second to settle.
TEST(FrameLimiter, ALoopReachesTheRateItIsLimitedTo) {
    struct Case {
        const char* what;
        bool paused;
        float pauseFps, limitFps;
        double work;  // milliseconds of each frame's own work
        double fps;
    };
    const Case cases[] = {
        {"40 fps with 10 ms of work", false, 10.0f, 40.0f, 10.0, 40.0},
        {"60 fps with 11 ms of work", false, 10.0f, 60.0f, 11.0, 60.0},
        {"60 fps with frames of 16 ms", false, 10.0f, 60.0f, 16.0, 60.0},
        {"frames longer than the period run unhurried", false, 10.0f, 60.0f, 20.0, 50.0},
        {"no limit", false, 10.0f, 0.0f, 4.0, 250.0},
        {"paused at 10 fps", true, 10.0f, 0.0f, 2.0, 10.0},
        {"paused: the longer period of the two", true, 10.0f, 40.0f, 2.0, 10.0},
        {"paused: the longer period of the two, the limit's", true, 30.0f, 5.0f, 2.0, 5.0},
        {"paused without a pause rate", true, 0.0f, 40.0f, 2.0, 40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FramePace pace;
        double now = 1000.0;  // the clock since the start, in milliseconds
        int frames = 0;
        for (int step = 0; now < 62'000.0; ++step) {
            now += c.work;
            const int sleep = pace.sleepAt(std::floor(now), c.paused ? c.pauseFps : 0.0f, c.limitFps);
            // A sleep ends once the clock's whole milliseconds have passed it, a little late.
            if (sleep > 0) now = std::floor(now) + sleep + 0.3;
            if (now >= 2'000.0 && now < 62'000.0) ++frames;
        }
        EXPECT_NEAR(frames / 60.0, c.fps, 0.1);
    }
}

// A quit signal ends a limiter sleep at once, however long it was to last (a rate of
// 1e-6 frames per second asks for eleven days, a paused program for as long again).
TEST(FrameLimiter, QuitSignalEndsTheSleep) {
    platform::installSignalHandlers();
    const EngineSettingsScope settings;
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        settings->paused = paused;
        settings->pauseFps = 1e-6f;
        settings->limitFps = 1e-6f;
        std::thread signaller([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(getpid(), SIGTERM);
        });
        const auto start = std::chrono::steady_clock::now();
        limitFrameRate();
        const auto slept = std::chrono::steady_clock::now() - start;
        signaller.join();
        EXPECT_LT(slept, std::chrono::seconds(60));
        // The request is left for the pump, which ends the loop with it.
        EXPECT_TRUE(platform::takeQuitRequest());
        platform::dropQuitRequest();
    }
}

namespace {

// Runs frame updates without a window: GL calls without a current context do nothing.
class FrameUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first frames of a test process are far apart; their dropped-frame messages
        // would split the repeats.
        engineSettings->logDroppedFrames = false;
        levelLoading = false;
        ASSERT_TRUE(Script::instance().doString("perframe = nil"));
    }
    // A test run after these in the same process expects frames to run perframe.
    void TearDown() override { levelLoading = false; }

    static int globalNumber(const char* name) {
        lua_State* L = Script::instance().luaState;
        lua_getglobal(L, name);
        const int value = lua_isnumber(L, -1) ? static_cast<int>(lua_tonumber(L, -1)) : -1;
        lua_pop(L, 1);
        return value;
    }

    EngineSettingsScope settings;
};

}  // namespace

TEST_F(FrameUpdateTest, PerframeRunsOnlyWhenNeitherPausedNorLoading) {
    struct Case {
        bool paused;
        bool loading;
        int runs;
    };
    const Case cases[] = {{false, false, 3}, {true, false, 0}, {false, true, 0}, {true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "paused " << c.paused << ", loading " << c.loading);
        ASSERT_TRUE(Script::instance().doString(
            "runs = 0 function perframe() runs = runs + 1 end"));
        engineSettings->paused = c.paused;
        levelLoading = c.loading;
        for (int i = 0; i < 3; ++i) updateFrame();
        EXPECT_EQ(globalNumber("runs"), c.runs);
    }
}

TEST_F(FrameUpdateTest, NoPerframeIsNoError) {
    const std::size_t before = ScriptMessages::instance().getEntries().count();
    updateFrame();
    ASSERT_TRUE(Script::instance().doString("perframe = 5"));
    updateFrame();
    EXPECT_EQ(ScriptMessages::instance().getEntries().count(), before);
}

TEST_F(FrameUpdateTest, RepeatedPerframeErrorIsOneMessageWithItsCount) {
    ASSERT_TRUE(Script::instance().doString("function perframe() undefinedFunction() end"));
    for (int i = 0; i < 10; ++i) updateFrame();

    const RecentLines& entries = ScriptMessages::instance().getEntries();
    ASSERT_FALSE(entries.empty());
    const std::string& last = entries.back();
    EXPECT_NE(last.find("undefinedFunction"), std::string::npos) << last;
    EXPECT_NE(last.find(" [X10]"), std::string::npos) << last;

    const RecentLines& lines = Logs::channel(LogChannel::Script).getLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("undefinedFunction") != std::string::npos;
                            }),
              1);
}
