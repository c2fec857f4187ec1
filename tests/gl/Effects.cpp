#include "render/effects/Effects.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineSettingsScope.h"
#include "GlTestWindow.h"
#include "LogLines.h"
#include "ShippedShaders.h"
#include "SuitePrograms.h"
#include "core/System.h"
#include "platform/FileSystem.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"

namespace {

constexpr int W = gltest::defaultWindowSize;
constexpr int H = gltest::defaultWindowSize;

using gltest::at;
using gltest::capture;
using gltest::largestDifference;
using gltest::Picture;

void rect(float x0, float y0, float x1, float y1, float r, float g, float b) {
    glColor3f(r, g, b);
    glRecti(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
}

// A dark red left half and a mid blue right half, with a white 8 x 8 square in the middle
// of the right half: only the square is bright enough to glow.
void drawPattern() {
    gltest::pixelProjection();
    // The effects leave their units as they used them.
    for (int unit = 7; unit >= 0; --unit) {
        glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
        glDisable(GL_TEXTURE_2D);
    }
    glDisable(GL_BLEND);
    gltest::clear();
    rect(0, 0, W / 2, H, 0.6f, 0.1f, 0.1f);
    rect(W / 2, 0, W, H, 0.1f, 0.2f, 0.7f);
    rect(44, 28, 52, 36, 1, 1, 1);
}

// The programs those records index, kept as long as they are, over driver flags of their own.
struct EffectsSuite;
Hardware& programFlags() { return SuitePrograms<EffectsSuite>::flags(); }
ShaderManager& loadedPrograms() { return SuitePrograms<EffectsSuite>::manager(); }

// The programs load once per process; each test draws with a copy of what they left.
EffectsState& loadedEffects() {
    static EffectsState state;
    return state;
}

class Effects : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(programsReady(programFlags(), [] {
            initGlow(loadedEffects(), loadedPrograms());
            initBlur(loadedEffects(), loadedPrograms());
        }));
        effects = loadedEffects();
        settings->widescreenOn = false;
        mark = logMark(LogChannel::Renderer);
    }

    // The pattern after one effect.
    Picture after(void (*effect)(EffectsState&, ShaderManager&)) {
        drawPattern();
        effect(effects, loadedPrograms());
        return capture();
    }

    EngineSettingsScope settings;
    EffectsState effects;
    std::size_t mark = 0;
};

}  // namespace

// The blur's two window-sized textures are made only where its programs loaded.
TEST(EffectBuffers, BlurTexturesOnlyWithTheBlurPrograms) {
    ASSERT_TRUE(gltest::ready());
    gltest::loadExtensionsOnce();
    Hardware flags = hardware;
    flags.fragmentProgram = true;
    EffectsState missing;
    ShaderManager withoutFiles(flags);
    {
        // A folder of its own without shaders/: other tests install them in the shared one.
        const std::filesystem::path shared = std::filesystem::current_path();
        const std::string sharedDirectory = System::get().workingDirectory;
        std::filesystem::create_directories("blur-without-shaders");
        std::filesystem::current_path("blur-without-shaders");
        System::get().workingDirectory = platform::workingDirectory();
        initBlur(missing, withoutFiles);
        std::filesystem::current_path(shared);
        System::get().workingDirectory = sharedDirectory;
    }
    EXPECT_EQ(missing.fullBlurShader, -1);
    EXPECT_EQ(missing.blurSceneTexture, 0u);
    EXPECT_EQ(missing.blurTexture, 0u);
    installShippedShaders();
    EffectsState loaded;
    ShaderManager withFiles(flags);
    initBlur(loaded, withFiles);
    ASSERT_GE(loaded.fullBlurShader, 0);
    ASSERT_GE(loaded.simpleBlendShader, 0);
    EXPECT_TRUE(glIsTexture(loaded.blurSceneTexture));
    EXPECT_TRUE(glIsTexture(loaded.blurTexture));
}

TEST(EffectBuffers, SizesFollowTheWindow) {
    struct Case {
        float w, h;
        int glow;
    };
    for (const Case& c : {Case{64, 64, 256}, Case{256, 256, 256}, Case{257, 100, 512}, Case{1024, 768, 1024},
                          Case{256, 192, 256}, Case{1280, 1024, 2048}, Case{4096, 10, 4096}, Case{4097, 10, 0}})
        EXPECT_EQ(glowBufferSizeFor(c.w, c.h), c.glow) << c.w << " x " << c.h;

    struct Blur {
        int current, w, h, next;
    };
    for (const Blur& c : {Blur{1024, 1024, 768, 1024}, Blur{1024, 1280, 1024, 2048}, Blur{2048, 800, 600, 1024},
                          Blur{1024, 3000, 600, 4096}, Blur{4096, 1100, 600, 4096}, Blur{4096, 1000, 600, 1024}})
        EXPECT_EQ(nextBlurBufferSize(c.current, c.w, c.h), c.next) << c.current << ": " << c.w << " x " << c.h;
}

TEST_F(Effects, GlowKeepsAPlainPictureAndMakesTheBrightSquareBleed) {
    const Picture plain = after([](EffectsState&, ShaderManager&) {});
    const Picture glowing = after(renderGlow);
    EXPECT_EQ(effects.glowBufferSize, 256);
    EXPECT_EQ(effects.glowBlurBufferSize, 256);
    // Not a quarter-size copy: away from the square the frame is as it was.
    for (const auto& [x, y] : {std::pair{4, 4}, {4, 60}, {20, 32}, {60, 4}, {60, 60}})
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(glowing, x, y)[c], at(plain, x, y)[c], 2) << x << ", " << y;
    // Next to the square the glow lightens the blue.
    const auto beside = at(glowing, 42, 32);
    const auto before = at(plain, 42, 32);
    EXPECT_GT(beside[0] + beside[1] + beside[2], before[0] + before[1] + before[2] + 30);
    for (const std::string& line : logLinesSince(LogChannel::Renderer, mark))
        EXPECT_EQ(line.find("Shader"), std::string::npos) << line;
}

TEST_F(Effects, ZeroExposureAndZeroAlphaLeaveThePictureAlone) {
    const Picture plain = after([](EffectsState&, ShaderManager&) {});
    engineSettings->glowExposure = 0.0f;
    EXPECT_EQ(largestDifference(after(renderGlow), plain), 0);
    engineSettings->blurOn = true;
    engineSettings->blurAlpha = 0.0f;
    EXPECT_EQ(largestDifference(after(renderBlur), plain), 0);
    // Blur off leaves it alone as well; on, with a strength, it softens the edges.
    engineSettings->blurOn = false;
    engineSettings->blurAlpha = 1.0f;
    EXPECT_EQ(largestDifference(after(renderBlur), plain), 0);
    engineSettings->blurOn = true;
    const Picture blurred = after(renderBlur);
    EXPECT_GT(largestDifference(blurred, plain), 40);
    // Inside a wide flat area the colour stays.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(blurred, 12, 32)[c], at(plain, 12, 32)[c], 6);
}

// One grey all over stays one grey under the blur, at any size and on every edge: the
// blur reads nothing beyond the copied frame, the composite nothing beyond the quarter
// picture, where the textures are black. 102 is no multiple of 4: its quarter has a partly
// covered last row and column.
TEST_F(Effects, BlurKeepsAUniformPictureUniform) {
    engineSettings->blurOn = true;
    for (const int side : {64, 102}) {
        const gltest::WindowSize window(side);
        ASSERT_TRUE(gltest::ready());
        for (const float blurSize : {0.0f, 1.0f, 3.0f, 40.0f}) {
            engineSettings->blurSize = blurSize;
            gltest::clear(0.5f, 0.5f, 0.5f);
            renderBlur(effects, loadedPrograms());
            const Picture blurred = capture();
            const int centre = at(blurred, side / 2, side / 2)[1];
            EXPECT_NEAR(centre, 128, 2) << side << " at blur size " << blurSize;
            int worst = 0, worstX = 0, worstY = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    for (const int value : at(blurred, x, y))
                        if (std::abs(value - centre) > worst) {
                            worst = std::abs(value - centre);
                            worstX = x;
                            worstY = y;
                        }
            // Within 2% of the centre.
            EXPECT_LE(worst, 2) << side << " at blur size " << blurSize << ": " << worst << " off at " << worstX
                                << ", " << worstY;
        }
    }
}

TEST_F(Effects, FirstGlowFrameOfA1024By768WindowLogsItsBuffers) {
    engineSettings->width = 1024;
    engineSettings->height = 768;
    drawPattern();
    renderGlow(effects, loadedPrograms());
    renderGlow(effects, loadedPrograms());
    const std::vector<std::string> lines = logLinesSince(LogChannel::Renderer, mark);
    const std::vector<std::string> expected = {"glow buffer resized to 1024", "glow blur buffer resized to 256"};
    EXPECT_EQ(lines, expected);
}

TEST_F(Effects, EffectsWithoutTheirProgramsLeaveTheFrameAlone) {
    const Picture plain = after([](EffectsState&, ShaderManager&) {});
    effects.fastBlurShader = effects.fullBlurShader = -1;
    engineSettings->blurOn = true;
    EXPECT_EQ(largestDifference(after(renderGlow), plain), 0);
    EXPECT_EQ(largestDifference(after(renderBlur), plain), 0);
    EXPECT_TRUE(logLinesSince(LogChannel::Renderer, mark).empty());
}
