/*
 * Checks fadeVolume against a table of moments, each row giving a fade and the volume due at a
 * time. The first volume holds until the start and the second from the end on. In between, a fade
 * from 1 to 0 that starts at 2 and lasts 4 gives 1 - (3 - 2) / 4 = 0.75 at time 3.
 */
#include "media/AudioFade.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(AudioFade, VolumeRunsStraightFromStartToEnd) {
    struct Case {
        const char* what;
        float start, length, from, to, t, volume;
    } cases[] = {
        {"before the start", 2.0f, 4.0f, 1.0f, 0.0f, 0.0f, 1.0f},
        {"at the start", 2.0f, 4.0f, 1.0f, 0.0f, 2.0f, 1.0f},
        {"a quarter in, falling", 2.0f, 4.0f, 1.0f, 0.0f, 3.0f, 0.75f},
        {"half way, rising", 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, 0.5f},
        {"between two volumes", 0.0f, 1.0f, 0.8f, 0.2f, 0.5f, 0.5f},
        {"at the end", 2.0f, 4.0f, 1.0f, 0.0f, 6.0f, 0.0f},
        {"long after the end", 2.0f, 4.0f, 1.0f, 0.0f, 100.0f, 0.0f},
        {"no length: at its end once begun", 1.0f, 0.0f, 1.0f, 0.0f, 1.5f, 0.0f},
        {"no length, not yet begun", 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f},
        {"a negative length counts as none", 0.0f, -1.0f, 0.0f, 1.0f, 0.5f, 1.0f},
        {"a length that is not a number counts as none", 0.0f, std::numeric_limits<float>::quiet_NaN(),
         0.0f, 1.0f, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(fadeVolume(c.start, c.length, c.from, c.to, c.t), c.volume) << c.what;
}

}  // namespace
