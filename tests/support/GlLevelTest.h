#pragma once

// FreshLevelTest for draw tests: the GL test window's context current and the GL extensions
// loaded; the engine settings start at their defaults (the window's size aside), and they
// and the GL state a test changes are put back after it.

#include <gtest/gtest.h>

#include "EngineSettingsScope.h"
#include "FreshLevel.h"
#include "GlTestWindow.h"
#include "render/device/Extensions.h"

class GlLevelTest : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        ASSERT_TRUE(gltest::ready());
        gltest::loadExtensionsOnce();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        pushed = true;
        // A test that is not one of these may have left a viewport of another window size.
        glViewport(0, 0, gltest::windowWidth(), gltest::windowHeight());
        // A GL record the test makes starts as a new context does, whose culling such a test
        // may have changed: culling off, back faces, counter-clockwise fronts.
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
    }
    void TearDown() override {
        if (pushed) {
            glPopClientAttrib();
            glPopAttrib();
        }
        FreshLevelTest::TearDown();
    }

    EngineSettingsScope settings;
    bool pushed = false;
};
