#include "core/Frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, frame time " << c.frameTime);
        EXPECT_EQ(frameLimitSleep(c.fps, c.frameTime), c.sleep);
    }
}
