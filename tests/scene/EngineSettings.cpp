/*
 * Checks the values a fresh EngineSettings starts with, then follows textureLevel and
 * appliedTextureLevel through a change, an apply and a reset, since textureLevelChanged depends on
 * how the two compare.
 */
#include <gtest/gtest.h>

#include "core/EngineSettings.h"

namespace {

TEST(EngineSettings, FieldsWithoutScriptNamesStartAtTheirDefaults) {
    EngineSettings s;
    EXPECT_EQ(s.width, 1024);
    EXPECT_EQ(s.height, 768);
    // The half sizes must agree with the full ones: 1024 / 2 = 512 and 768 / 2 = 384.
    EXPECT_EQ(s.halfWidth, 512);
    EXPECT_EQ(s.halfHeight, 384);
    EXPECT_EQ(s.bitDepth, 32);
    EXPECT_TRUE(s.windowed);
    EXPECT_FALSE(s.paused);
    EXPECT_EQ(s.appliedTextureLevel, 0);
    EXPECT_TRUE(s.framebufferPath.text.empty());
    EXPECT_EQ(s.framebufferPath.kind, 0);
    EXPECT_TRUE(s.levelPath.empty());
    EXPECT_TRUE(s.scriptPath.empty());
    EXPECT_FLOAT_EQ(s.widescreenRatio, 1.7777778f);
    EXPECT_FLOAT_EQ(s.sunColor.w, 1.0f);
    EXPECT_FLOAT_EQ(s.pickerScale.x, 10.0f);
    EXPECT_FLOAT_EQ(s.pickerScale.y, 10.0f);
}

TEST(EngineSettings, TextureLevelIsAppliedOnceUntilReset) {
    EngineSettings s;
    // Both levels start at 0, so nothing is pending until textureLevel moves away from the applied
    // one.
    EXPECT_FALSE(s.textureLevelChanged());
    s.textureLevel = 1;
    EXPECT_TRUE(s.textureLevelChanged());
    s.applyTextureLevel();
    EXPECT_EQ(s.appliedTextureLevel, 1);
    EXPECT_FALSE(s.textureLevelChanged());
    // A level load resets the applied level so the new textures are brought too.
    s.resetTextureLevel();
    EXPECT_EQ(s.appliedTextureLevel, 0);
    EXPECT_TRUE(s.textureLevelChanged());
    // With level 0 a reset needs nothing more.
    s.textureLevel = 0;
    s.resetTextureLevel();
    EXPECT_FALSE(s.textureLevelChanged());
}

}  // namespace
