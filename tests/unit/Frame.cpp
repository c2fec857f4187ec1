#include "app/Frame.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

TEST(FrameLimiter, SleepIsThePeriodLessTheFrameTimeCutTowardZero) {
    struct Case {
        float fps;
        float frameTime;
        int sleep;
    };
    const Case cases[] = {
        {50.0f, 0.1f, 19},   // 20 - 0.1 = 19.9
        {10.0f, 0.0f, 100},
        {10.0f, 0.25f, 99},  // seconds are subtracted from milliseconds unconverted
        {0.0f, 0.0f, 0},     // no limit
        {-5.0f, 0.0f, 0},    // a negative rate never sleeps
        {2000.0f, 0.2f, 0},  // 0.3 ms cuts to 0
        {1000.0f, 2.0f, 0},  // negative duration
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
        {1e-30f, 0.0f, 2147483647},
        {1e-6f, 0.0f, 1000000000},
        // Odd frame times a script can write: no overflow, no undefined conversion.
        {10.0f, -std::numeric_limits<float>::infinity(), 2147483647},
        {10.0f, std::numeric_limits<float>::infinity(), 0},
        {10.0f, -3e38f, 2147483647},
        {std::numeric_limits<float>::infinity(), 0.0f, 0},
        {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, frame time " << c.frameTime);
        EXPECT_EQ(frameLimitSleep(c.fps, c.frameTime), c.sleep);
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
