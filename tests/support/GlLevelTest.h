#pragma once

// FreshLevelTest for draw tests: the GL test window's context current and the GL extensions
// loaded; the engine settings and the GL state a test changes are put back after it.

#include <gtest/gtest.h>

#include "FreshLevel.h"
#include "GlTestWindow.h"
#include "core/EngineSettings.h"
#include "render/device/Extensions.h"

class GlLevelTest : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        ASSERT_TRUE(gltest::ready());
        gltest::loadExtensionsOnce();
        saved = *engineSettings;
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        pushed = true;
    }
    void TearDown() override {
        if (pushed) {
            glPopClientAttrib();
            glPopAttrib();
        }
        *engineSettings = saved;
        FreshLevelTest::TearDown();
    }

    EngineSettings saved;
    bool pushed = false;
};
