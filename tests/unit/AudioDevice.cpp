#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "AudioTestDevice.h"
#include "ScriptMessageMark.h"
#include "WavWriter.h"
#include "core/Logger.h"

namespace {

bool logHas(const std::string& line) {
    const auto& lines = Logs::channel(LogChannel::Audio).getLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(line) != std::string::npos; });
}

}  // namespace

TEST(AudioDevice, NullBackendOpens) {
    ASSERT_TRUE(openNullAudio());
    EXPECT_TRUE(audio.initialised);
    EXPECT_TRUE(logHas("[Audio] init"));
    EXPECT_TRUE(logHas("HARDWARESTRING:'No Output'"));
    EXPECT_TRUE(logHas("HARDWAREVERSION:'1.1'"));
}
