// The 2D pass drawn into a real window: panels and their shared textures, panel picking
// with the script handlers, 2D particles, thumbnail grids, and the order of every kind.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/Profiler.h"
#include "core/SortIds.h"
#include "core/System.h"
#include "input/Mouse.h"
#include "kinds/LevelAdd.h"
#include "platform/FileSystem.h"
#include "render/device/GlTable.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/images/Bmp.h"
#include "scene/Level.h"
#include "scene/objects/Circle.h"
#include "scene/objects/Line2d.h"
#include "script/Script.h"
#include "ui/FontManager.h"
#include "ui/Layer2d.h"
#include "ui/Layer2dState.h"
#include "ui/Panel.h"
#include "ui/Particle2d.h"
#include "ui/TextPanel.h"
#include "ui/Thumbnails.h"
#include "ui/VideoPanel.h"

#include "AviClips.h"
#include "BoundLevel.h"
#include "CurrentLevel.h"
#include "FontFiles.h"
#include "GlQueryCount.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "TextDrawWindow.h"
#include "TextureTestFiles.h"

using drawtest::Rgb;

using gltest::QueryCount;
using gltest::queries;

namespace {

// The programs of this file's video panels.
ShaderManager& layerPrograms() {
    static ShaderManager manager(hardware);
    return manager;
}

// The pass's state, kept across the file's frames as the application keeps its own.
Layer2dState& layerState() {
    static Layer2dState state(layerPrograms());
    return state;
}

const Rgb white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0};

// Loads an 8 x 12 block font once for the tests that draw text panels among other kinds,
// and makes it the default font until the test's TearDown.
int previousDefaultFont = -1;
bool blockFontLoaded() {
    static const int block = [] {
        std::filesystem::create_directories("fonts");
        fonttest::FontFileBuilder::blockFont(8, 12, 9).write("fonts/layer-block.qzf");
        return fontManager.loadFont(Path("fonts/layer-block.qzf"));
    }();
    if (!fontManager.font(block)) return false;
    if (previousDefaultFont < 0) previousDefaultFont = fontManager.getDefaultFont();
    fontManager.setDefaultFont(block);
    return true;
}

// As blockFontLoaded, with a font whose 'B' is painted in its left half only: the right
// half of its quad is see-through.
bool halfGlyphFontLoaded() {
    static const int half = [] {
        std::filesystem::create_directories("fonts");
        auto builder = fonttest::FontFileBuilder::blockFont(8, 12, 9);
        builder.paintCell('B', 8, 12, 0);
        builder.paintCell('B', 4, 12, 255);
        builder.write("fonts/layer-half.qzf");
        return fontManager.loadFont(Path("fonts/layer-half.qzf"));
    }();
    if (!fontManager.font(half)) return false;
    if (previousDefaultFont < 0) previousDefaultFont = fontManager.getDefaultFont();
    fontManager.setDefaultFont(half);
    return true;
}

class Layer2dTest : public drawtest::TextDrawTest {
protected:
    void SetUp() override {
        TextDrawTest::SetUp();
        if (IsSkipped()) return;
        System::get().workingDirectory = platform::workingDirectory();
        // A fresh Level per test, so that each pass draws only the test's objects.
        level = newBoundLevel();
        mouse.lDown = mouse.lUp = false;
        mouse.pos = Vector2(-1000, 1000);
        glDepthFunc(GL_LEQUAL);  // as the engine start-up sets it
        // Fades advance by the frame's time factor: one frame of 60 per second.
        savedTimeFactor = profiler.timeFactor;
        profiler.timeFactor = 1.0f;
        messages.mark();
    }

    void TearDown() override {
        if (savedTimeFactor >= 0) profiler.timeFactor = savedTimeFactor;
        if (previousDefaultFont >= 0) fontManager.setDefaultFont(previousDefaultFont);
        previousDefaultFont = -1;
        dropLevel(level);
    }

    // The pass's state from a pass over an empty Level, then each panel and text panel of
    // the test's Level drawn alone, by layer.
    void drawPanelsOneByOne() {
        Level empty;
        {
            const CurrentLevel drawn(empty);
            drawLayer2d(layerState());
        }
        std::vector<SortPair> pairs;
        const int panelCount = static_cast<int>(level->panels.size());
        for (int i = 0; i < panelCount; ++i) pairs.push_back({static_cast<float>(i), level->panels[size_t(i)]->pos.z});
        for (size_t i = 0; i < level->textPanels.size(); ++i)
            pairs.push_back({static_cast<float>(panelCount + static_cast<int>(i)), level->textPanels[i]->pos.z});
        for (int id : sortIdsByKey(pairs, true)) {
            if (id < panelCount)
                level->panels[size_t(id)]->draw();
            else
                level->textPanels[size_t(id - panelCount)]->draw(layerState().gl);
        }
    }

    // A cyan 2D line 4 pixels thick across the left 100 pixels, centred on row 50.
    Line2d& addRule() {
        addObject(*level, "rule", "line2d");
        Line2d& line = *level->line2dMap.get("rule");
        line.pos = Vector3(0, -50.5f, 0);
        line.scale = Vector3(100, 0, 0);
        line.thickness = 4;
        line.color = Vector4(0, 1, 1, 1);
        return line;
    }

        Panel& panel(const std::string& name) {
        addObject(*level, name, "panel");
        return *level->panelMap.get(name);
    }

    // As the engine's frame: the pick with the boxes of the draw before, then the draw.
    void frame() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        pickPanels2d(layerState());
        drawLayer2d(layerState());
        readBack();
    }

    Level* level = nullptr;
    ScriptMessageMark messages;
    float savedTimeFactor = -1.0f;
};

// A 64 x 64 picture, red in its top-left quadrant and blue elsewhere.
void writeQuadrantPicture(const std::string& name) {
    std::vector<unsigned char> pixels(64 * 64 * 3);
    for (int row = 0; row < 64; ++row)  // row 0 is the bottom row
        for (int x = 0; x < 64; ++x) {
            unsigned char* p = &pixels[static_cast<size_t>((row * 64 + x) * 3)];
            const bool topLeft = row >= 32 && x < 32;
            p[0] = topLeft ? 255 : 0;
            p[2] = topLeft ? 0 : 255;
        }
    bmpLoader.save(Path(name), imagetest::imageOf(pixels.data(), 64, 64, 3));
}

TEST_F(Layer2dTest, ANewPanelIsAWhiteBarAtTheTopLeft) {
    Panel& p = panel("plain");
    frame();
    EXPECT_EQ(litBox(), (std::array<int, 4>{0, 0, width, 100}));
    EXPECT_EQ(at(5, -5), white);
    EXPECT_EQ(at(5, -100), black);
    EXPECT_FLOAT_EQ(p.screenBoxSize.x, 1001);
    EXPECT_FLOAT_EQ(p.screenBoxSize.y, 100);
    // Hidden or transparent: nothing drawn, the box kept.
    p.pos.x = 50;
    p.color.w = 0;
    frame();
    EXPECT_EQ(at(5, -5), black);
    EXPECT_FLOAT_EQ(p.screenBoxPos.x, 0);
}

TEST_F(Layer2dTest, ABitmapShowsUprightAndMirrored) {
    writeQuadrantPicture("quadrant.bmp");
    Panel& p = panel("picture");
    ASSERT_TRUE(p.loadImage(Panel::Image::Main, Path("quadrant.bmp")));
    p.pos = Vector3(10, -10, 0);
    frame();
    EXPECT_EQ(at(15, -15), red);
    EXPECT_EQ(at(60, -15), blue);
    EXPECT_EQ(at(15, -60), blue);
    EXPECT_EQ(at(74, -15), black);
    p.scale.x = -64;
    p.pos.x = 100;
    frame();
    EXPECT_EQ(at(95, -15), red);  // mirrored: the red quadrant now at the right
    EXPECT_EQ(at(40, -15), blue);
    EXPECT_FLOAT_EQ(p.scale.x, -64);
}

TEST_F(Layer2dTest, PercentScissorClipsThePanel) {
    Panel& p = panel("clipped");
    p.scale = Vector2(width, height);
    p.percent = false;
    p.setScissor(0.25f, -0.5f, 0.5f, 0.5f);
    p.percent = true;
    p.scale = Vector2(1, 1);
    frame();
    EXPECT_EQ(litBox(), (std::array<int, 4>{80, 120, 240, 240}));
}

TEST_F(Layer2dTest, PanelsOnOneFileShareOneTexture) {
    texturetest::writePicture("shared.bmp", 16, 16, {0, 255, 0});
    texturetest::writePicture("other.bmp", 16, 16, {0, 0, 255});
    Panel& a = panel("a");
    Panel& b = panel("b");
    a.loadImage(Panel::Image::Main, Path("shared.bmp"));
    b.loadImage(Panel::Image::Main, Path("shared.bmp"));
    frame();
    ASSERT_GT(a.imageTexture, 0);
    EXPECT_EQ(a.imageTexture, b.imageTexture);
    EXPECT_EQ(PanelTextureCache::get(PanelTextureCache::Counts, Path("shared.bmp")), 2);
    const GLuint texture = static_cast<GLuint>(a.imageTexture);

    // A later load lets go of the reference on the first picture, and the next draw takes
    // one on the new picture.
    b.loadImage(Panel::Image::Main, Path("other.bmp"));
    EXPECT_EQ(PanelTextureCache::get(PanelTextureCache::Counts, Path("shared.bmp")), 1);
    frame();
    EXPECT_EQ(PanelTextureCache::get(PanelTextureCache::Counts, Path("other.bmp")), 1);
    ASSERT_GT(b.imageTexture, 0);
    EXPECT_NE(b.imageTexture, a.imageTexture);
    const GLuint other = static_cast<GLuint>(b.imageTexture);

    ASSERT_TRUE(deleteObject(*level, "a"));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(PanelTextureCache::contains(Path("shared.bmp")));
    EXPECT_TRUE(glIsTexture(other));
    ASSERT_TRUE(deleteObject(*level, "b"));
    EXPECT_FALSE(glIsTexture(other));
    EXPECT_FALSE(PanelTextureCache::contains(Path("other.bmp")));
}

TEST_F(Layer2dTest, MouseoverImageSwapsOrFadesIn) {
    texturetest::writePicture("plain.bmp", 8, 8, {0, 0, 255});
    texturetest::writePicture("over.bmp", 8, 8, {255, 0, 0});
    Panel& p = panel("button");
    p.loadImage(Panel::Image::Main, Path("plain.bmp"));
    p.loadImage(Panel::Image::Mouseover, Path("over.bmp"));
    p.scale = Vector2(40, 40);
    frame();
    EXPECT_EQ(at(20, -20), blue);
    mouse.pos = Vector2(20, -20);
    frame();
    EXPECT_TRUE(p.mouseover);
    EXPECT_EQ(at(20, -20), red);  // an instant swap
    p.mouseoverFade = 2;
    frame();
    EXPECT_FLOAT_EQ(p.fadeState, 0.5f);
    const Rgb half = at(20, -20);
    EXPECT_NEAR(half.r, 128, 3);
    EXPECT_NEAR(half.b, 64, 3);  // the image at half alpha, then the mouseover image over it
}

TEST_F(Layer2dTest, PickingFindsTheTopClickablePanelAndCallsItsHandlers) {
    Panel& low = panel("low");
    Panel& high = panel("high");
    low.scale = high.scale = Vector2(50, 50);
    low.pos = Vector3(10, -10, 1);
    high.pos = Vector3(30, -30, 2);
    ASSERT_TRUE(Script::instance().doString(
        "calls = '' "
        "obj.low.onMouseLDown = function() calls = calls .. 'low down ' end "
        "obj.high.onMouseLDown = function() calls = calls .. 'high down ' end "
        "obj.high.onMouseLUp = function() calls = calls .. 'high up ' end"));
    frame();  // records the boxes
    mouse.pos = Vector2(40, -40);
    mouse.lDown = true;
    // The draw alone (a level load's progress) picks nothing: no handler, no mouseover.
    drawLayer2d(layerState());
    EXPECT_EQ(evalScript("calls"), "");
    EXPECT_FALSE(high.mouseover);
    frame();
    EXPECT_TRUE(high.mouseover);
    EXPECT_FALSE(low.mouseover);
    mouse.lDown = false;
    mouse.lUp = true;
    frame();
    EXPECT_EQ(evalScript("calls"), "high down high up ");
    // A click quicker than a frame brings both events at once: both handlers, the press first.
    mouse.lDown = true;
    frame();
    EXPECT_EQ(evalScript("calls"), "high down high up high down high up ");

    // Who can be picked: strict edges, layers above -200, visible, opaque and clickable.
    struct Case {
        const char* what;
        void (*change)(Panel&);
        Vector2 mouseAt;
        bool picked;
    };
    const Case cases[] = {
        {"inside", [](Panel&) {}, {31, -31}, true},
        {"on the left edge", [](Panel&) {}, {30, -40}, false},
        {"on the top edge", [](Panel&) {}, {40, -30}, false},
        {"at layer -200", [](Panel& p) { p.pos.z = -200; }, {40, -40}, false},
        {"hidden", [](Panel& p) { p.visible = false; }, {40, -40}, false},
        {"transparent", [](Panel& p) { p.color.w = 0; }, {40, -40}, false},
        {"not clickable", [](Panel& p) { p.clickable = false; }, {40, -40}, false},
    };
    mouse.lDown = mouse.lUp = false;
    low.visible = false;
    for (const Case& c : cases) {
        high.pos = Vector3(30, -30, 2);
        high.visible = high.clickable = true;
        high.color.w = 1;
        frame();
        c.change(high);
        mouse.pos = c.mouseAt;
        frame();  // picks with the box of the frame before, then records the new one
        frame();
        EXPECT_EQ(high.mouseover, c.picked) << c.what;
    }
}

// A close button: its press handler deletes it, and the release of the same quick click
// reaches nothing and reports nothing.
TEST_F(Layer2dTest, APanelItsPressHandlerDeletesGetsNoRelease) {
    panel("close").scale = Vector2(50, 50);
    ASSERT_TRUE(Script::instance().doString(
        "released = false "
        "obj.close.onMouseLDown = function() level.delete('close') end "
        "obj.close.onMouseLUp = function() released = true end"));
    frame();
    mouse.pos = Vector2(10, -10);
    mouse.lDown = mouse.lUp = true;
    frame();
    EXPECT_FALSE(level->panelMap.contains("close"));
    EXPECT_EQ(evalScript("released"), "false");
    EXPECT_TRUE(messages.since().empty()) << messages.newest();
}

TEST_F(Layer2dTest, APanelNameIsNeverRunAsScript) {
    const std::string name = "p.onMouseLDown~=nil then pwned=1 end if obj.p";
    Panel& p = panel(name);
    p.scale = Vector2(50, 50);
    frame();
    mouse.pos = Vector2(10, -10);
    mouse.lDown = true;
    frame();
    EXPECT_TRUE(p.mouseover);
    EXPECT_EQ(evalScript("pwned"), "nil");
    EXPECT_TRUE(messages.since().empty());
    // A handler's error goes to the script messages; picking goes on.
    ASSERT_TRUE(Script::instance().doString("obj['" + name + "'].onMouseLDown = function() error('boom') end"));
    frame();
    ASSERT_FALSE(messages.since().empty());
    EXPECT_NE(messages.newest().find("boom"), std::string::npos);
}

// The handlers draw as the layer does, whatever the passes before it left (a perspective, a
// texture, lighting): a triangle in window pixels shows in its colour, under the panels.
TEST_F(Layer2dTest, AClickHandlerDrawsInTheLayersState) {
    registerGlTable();
    Panel& button = panel("button");
    button.scale = Vector2(50, 50);
    button.color = Vector4(0, 0, 1, 1);
    const std::string triangle =
        "function() gl.begin('triangles') gl.vertex(0, 0, 0) gl.vertex(300, 0, 0) gl.vertex(0, -230, 0) "
        "gl['end']() end";
    ASSERT_TRUE(Script::instance().doString("obj.button.onMouseLDown = " + triangle +
                                            " obj.button.onMouseLUp = " + triangle));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const unsigned char redTexel[3] = {255, 0, 0};
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, redTexel);
    frame();  // records the button's box
    const Rgb green{0, 255, 0};
    struct Case {
        const char* what;
        bool down, up;
    };
    const Case cases[] = {{"press", true, false}, {"release", false, true}, {"quick click", true, true}};
    for (const Case& c : cases) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -5);
        glEnable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        glColor3f(0, 1, 0);
        glClear(GL_DEPTH_BUFFER_BIT);
        mouse.pos = Vector2(10, -10);
        mouse.lDown = c.down;
        mouse.lUp = c.up;
        frame();
        EXPECT_EQ(at(150, -40), green) << c.what;
        EXPECT_EQ(at(25, -25), blue) << c.what << ": the button over the triangle";
        EXPECT_EQ(at(300, -200), black) << c.what;
    }
    mouse.lDown = mouse.lUp = false;
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(messages.since().empty()) << messages.newest();
}

TEST_F(Layer2dTest, LayersDecideWhatLiesOnTop) {
    Panel& under = panel("under");
    Panel& over = panel("over");
    under.scale = over.scale = Vector2(40, 40);
    under.color = Vector4(1, 0, 0, 1);
    over.color = Vector4(0, 0, 1, 1);
    under.pos.z = 5;
    over.pos.z = 1;
    frame();
    EXPECT_EQ(at(20, -20), red);
    under.pos.z = 0;
    frame();
    EXPECT_EQ(at(20, -20), blue);
}

// Panels on three pictures and none, on mixed layers, some see-through, turned, mirrored,
// clipped or fading, with text panels among them: the pass, which batches consecutive
// panels on one texture, draws the picture and leaves the state of panels drawn one by one.
TEST_F(Layer2dTest, BatchedPanelsDrawWhatPanelsDrawnOneByOneDraw) {
    ASSERT_TRUE(blockFontLoaded());
    writeQuadrantPicture("quadrant.bmp");
    texturetest::writePicture("green.bmp", 16, 16, {0, 200, 0});
    texturetest::writePicture("grey.tga", 8, 8, {90, 90, 90, 160});
    const char* pictures[] = {nullptr, "quadrant.bmp", "green.bmp", "grey.tga"};
    for (int i = 0; i < 48; ++i) {
        Panel& p = panel(std::string("p").append(std::to_string(i)));
        // Runs of one picture, broken now and then.
        const char* picture = pictures[(i / 3 + (i % 7 == 0)) % 4];
        if (picture) p.loadImage(Panel::Image::Main, Path(picture));
        p.pos = Vector3(static_cast<float>((i * 37) % 280), -static_cast<float>((i * 53) % 200),
                        static_cast<float>(i % 11 == 0 ? 2 : i % 5 == 0 ? 1 : 0));
        p.scale = Vector2(static_cast<float>(20 + i % 4 * 7), static_cast<float>(18 + i % 3 * 9));
        p.color = Vector4(0.4f + 0.1f * static_cast<float>(i % 6), 1, 0.3f + 0.2f * static_cast<float>(i % 3),
                          i % 4 == 1 ? 0.6f : i % 8 == 3 ? 1.5f : 1.0f);  // GL clamps 1.5 to 1
        if (i % 9 == 4) p.rot.z = 30;
        if (i % 13 == 6) p.scale.x = -p.scale.x;
        if (i == 20) p.setScissor(0, 0, 150, 100);
        if (i == 25) {
            p.loadImage(Panel::Image::Mouseover, Path("green.bmp"));
            p.mouseoverFade = 2;
            p.fadeState = 0.5f;
        }
    }
    for (int i = 0; i < 2; ++i) {
        addObject(*level, "label" + std::to_string(i), "textpanel");
        TextPanel& text = *level->textPanelMap.get("label" + std::to_string(i));
        text.pos = Vector3(40 + 60 * static_cast<float>(i), -60, static_cast<float>(i));
        text.color = Vector4(1, 0.5f, 0, 1);
        text.setText("AB");
    }
    const float timeFactor = profiler.timeFactor;
    profiler.timeFactor = 0;  // the fade stays half way

    GLfloat colour[2][4];
    GLfloat texCoord[2][4];
    GLint texture[2];
    GLboolean texturing[2];
    GLboolean blending[2];
    std::vector<unsigned char> picture[2];
    for (int way = 0; way < 2; ++way) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (way == 0) {
            drawLayer2d(layerState());
        } else {
            drawPanelsOneByOne();
        }
        readBack();
        picture[way] = pixels;
        glGetFloatv(GL_CURRENT_COLOR, colour[way]);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord[way]);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture[way]);
        texturing[way] = glIsEnabled(GL_TEXTURE_2D);
        blending[way] = glIsEnabled(GL_BLEND);
    }
    profiler.timeFactor = timeFactor;
    EXPECT_EQ(picture[0], picture[1]);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(colour[0][k], colour[1][k]) << k;
        EXPECT_EQ(texCoord[0][k], texCoord[1][k]) << k;
    }
    EXPECT_EQ(texture[0], texture[1]);
    EXPECT_EQ(texturing[0], texturing[1]);
    EXPECT_EQ(blending[0], blending[1]);
    EXPECT_GT(litBox()[2], 250);  // the panels reach across the window
    EXPECT_TRUE(messages.since().empty()) << messages.newest();
}

// Opaque batches go nearest first with the depth test: a stack of panels many deep, in
// runs of two pictures, some runs of one colour and some of many, with a see-through panel
// and a text panel between them, shows at every pixel the panel drawn last over it, as
// the panels drawn one by one do; and the depth buffer is left as the pass cleared it.
TEST_F(Layer2dTest, OpaquePanelsStackedManyDeepShowTheLastDrawnAndLeaveTheDepthCleared) {
    ASSERT_TRUE(blockFontLoaded());
    writeQuadrantPicture("quadrant.bmp");
    texturetest::writePicture("green.bmp", 16, 16, {0, 200, 0});
    for (int i = 0; i < 60; ++i) {
        Panel& p = panel(std::string("s").append(std::to_string(i)));
        p.loadImage(Panel::Image::Main, Path(i / 7 % 2 == 0 ? "quadrant.bmp" : "green.bmp"));
        p.pos = Vector3(static_cast<float>(20 + (i * 29) % 200), -static_cast<float>(10 + (i * 17) % 150),
                        static_cast<float>(i / 20));
        p.scale = Vector2(static_cast<float>(40 + i % 5 * 9), static_cast<float>(30 + i % 4 * 11));
        const float shade = i / 14 % 2 == 0 ? 1.0f : 0.3f + 0.01f * static_cast<float>(i);
        p.color = Vector4(shade, 1, 1 - 0.5f * shade, i == 33 ? 0.5f : 1.0f);
        if (i % 11 == 5) p.rot.z = 20;
    }
    addObject(*level, "label", "textpanel");
    TextPanel& text = *level->textPanelMap.get("label");
    text.pos = Vector3(60, -60, 1);
    text.color = Vector4(1, 0.5f, 0, 1);
    text.setText("STACK");

    std::vector<unsigned char> picture[2];
    for (int way = 0; way < 2; ++way) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (way == 0) {
            drawLayer2d(layerState());
            // Every pixel's depth is the cleared one again.
            std::vector<float> depth(static_cast<size_t>(width * height), 0.0f);
            glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
            EXPECT_EQ(std::count(depth.begin(), depth.end(), 1.0f), static_cast<long>(depth.size()));
        } else {
            drawPanelsOneByOne();
        }
        readBack();
        picture[way] = pixels;
    }
    EXPECT_EQ(picture[0], picture[1]);
    EXPECT_TRUE(messages.since().empty()) << messages.newest();
}

// Three panels on one picture, one batch, made in another order than their layers': each
// lies over the lower ones in its own colour, the half see-through one blended over them.
TEST_F(Layer2dTest, ABatchDrawsItsPanelsByLayerInTheirColours) {
    texturetest::writePicture("white.bmp", 16, 16, {255, 255, 255});
    struct Quad {
        const char* name;
        float layer, corner;
        Vector4 colour;
    } quads[] = {
        {"top", 3, 10, Vector4(1, 0, 0, 0.5f)},
        {"bottom", 1, 30, Vector4(0, 1, 0, 1)},
        {"middle", 2, 20, Vector4(0, 0, 1, 1)},
    };
    for (const Quad& q : quads) {
        Panel& p = panel(q.name);
        ASSERT_TRUE(p.loadImage(Panel::Image::Main, Path("white.bmp")));
        p.pos = Vector3(q.corner, -q.corner, q.layer);
        p.scale = Vector2(40, 40);
        p.color = q.colour;
    }
    frame();
    const auto near = [](const Rgb& a, const Rgb& b) {
        return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    };
    const struct {
        int x, y;
        Rgb expected;
    } points[] = {
        {65, -65, {0, 255, 0}},    // the bottom alone
        {55, -55, {0, 0, 255}},    // the middle over the bottom
        {45, -45, {128, 0, 127}},  // the top over the middle and the bottom
        {25, -25, {128, 0, 127}},  // the top over the middle
        {15, -15, {128, 0, 0}},    // the top alone
        {75, -75, black},
    };
    for (const auto& point : points)
        EXPECT_PRED2(near, at(point.x, point.y), point.expected) << point.x << ", " << point.y;
}

// The kinds drawn after the panels that test depth lie behind a panel on a higher layer, in
// front of one on a lower layer.
TEST_F(Layer2dTest, KindsAfterThePanelsStayBehindHigherPanels) {
    texturetest::writePicture("thumb.bmp", 8, 8, {0, 0, 255});
    // Each kind is added beneath the pixel (49, -50) on layer 0; `hide` takes it away again.
    struct Kind {
        const char* name;
        Rgb colour;
        std::function<void()> add;
        std::function<void()> hide;
    } kinds[] = {
        {"2D line", {0, 255, 255},
         [&] { addRule(); },
         [&] { level->line2dMap.get("rule")->visible = false; }},
        {"thumbnails", {0, 0, 255},
         [&] {
             addObject(*level, "grid", "thumbnails");
             Thumbnails& grid = *level->thumbnailsMap.get("grid");
             grid.pos = Vector3(20, -30, 0);
             grid.scale.x = 84;  // one column, margin 10: the cell spans x 30 to 94, y -30 to -78
             ASSERT_TRUE(grid.addFile("thumb.bmp"));
         },
         [&] { level->thumbnailsMap.get("grid")->visible = false; }},
    };
    Panel& p = panel("cover");
    p.pos = Vector3(40, -40, 1);
    p.scale = Vector2(20, 20);
    p.color = Vector4(1, 0, 0, 1);
    for (const Kind& kind : kinds) {
        kind.add();
        p.pos.z = 1;
        frame();
        EXPECT_EQ(at(49, -50), red) << kind.name;
        p.pos.z = -1;
        frame();
        EXPECT_EQ(at(49, -50), kind.colour) << kind.name;
        kind.hide();
    }
}

// A video panel is drawn among the panels by its layer, as a panel there would be: under a
// text panel it shows through the glyphs' see-through texels, under a half-transparent
// panel it is blended, and above panels it covers them; at an equal layer it covers them.
// So with the depth test on for a kind drawn after them (a 2D line) and without it.
TEST_F(Layer2dTest, AVideoPanelUnderPanelsShowsThroughThemAsAPanelWould) {
    ASSERT_TRUE(halfGlyphFontLoaded());
    texturetest::writePicture("video.bmp", 8, 8, {255, 128, 0});
    texturetest::writePicture("green.bmp", 8, 8, {0, 255, 0});

    addObject(*level, "backdrop", "videopanel");
    VideoPanel& video = *level->videoPanelMap.get("backdrop");
    video.percent = false;
    video.scale = Vector2(200, 100);
    ASSERT_TRUE(video.loadSlot(1, "picture:video.bmp"));

    addObject(*level, "title", "textpanel");
    TextPanel& title = *level->textPanelMap.get("title");
    title.pos = Vector3(20, -20, 1);
    title.color = Vector4(0, 1, 0, 1);
    title.setText("B");  // x 20 to 28, painted to 24

    Panel& fade = panel("fade");
    fade.pos = Vector3(100, -40, 2);
    fade.scale = Vector2(200, 160);
    fade.color = Vector4(0, 0, 1, 0.5f);

    Panel& beneath = panel("beneath");
    beneath.pos = Vector3(0, -60, -1);
    beneath.scale = Vector2(40, 30);
    beneath.color = Vector4(1, 0, 0, 1);

    // A thumbnail under the see-through panel, outside the video: drawn by its layer too.
    addObject(*level, "grid", "thumbnails");
    Thumbnails& grid = *level->thumbnailsMap.get("grid");
    grid.pos = Vector3(180, -110, 1);
    grid.scale.x = 84;  // one column, margin 10: the cell spans x 190 to 254, y -110 to -158
    ASSERT_TRUE(grid.addFile("green.bmp"));

    messages.mark();
    const Rgb orange{255, 128, 0};
    const auto near = [](const Rgb& a, const Rgb& b) {
        return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    };
    struct Point {
        int x, y;
        Rgb expected;
    };
    const struct {
        const char* video;
        float layer;
        std::vector<Point> points;
    } cases[] = {
        {"under the panels", 0,
         {{21, -26, {0, 255, 0}},        // the painted half of the glyph
          {26, -26, orange},             // its see-through half
          {150, -60, {128, 64, 128}},    // under the half-transparent panel
          {220, -130, {0, 128, 128}},    // the thumbnail under it
          {250, -60, {0, 0, 128}},       // that panel alone
          {20, -75, orange}}},           // over a panel on a lower layer
        {"above the panels", 3, {{21, -26, orange}, {26, -26, orange}, {150, -60, orange}, {20, -75, orange}}},
        {"on the panel's layer", 2, {{21, -26, orange}, {150, -60, orange}, {250, -60, {0, 0, 128}}}},
    };
    for (bool lineAfter : {false, true}) {
        if (lineAfter) addRule().pos.y = -230.5f;  // away from every point
        for (const auto& c : cases) {
            video.pos.z = c.layer;
            frame();
            for (const Point& point : c.points)
                EXPECT_PRED2(near, at(point.x, point.y), point.expected)
                    << c.video << (lineAfter ? ", with a 2D line" : "") << ": " << point.x << ", " << point.y;
        }
    }
    EXPECT_TRUE(messages.since().empty()) << messages.newest();
}

// A video panel leaves its program and its texture units bound; what the pass draws over it
// on a higher layer is drawn as it would be without the video panel.
TEST_F(Layer2dTest, WhatLiesOverAVideoPanelIsNotDrawnWithItsProgramOrUnits) {
    ASSERT_TRUE(blockFontLoaded());
    texturetest::writePicture("video.bmp", 8, 8, {255, 128, 0});
    texturetest::writePicture("blue.bmp", 8, 8, {0, 0, 255});
    texturetest::writePicture("thumb.bmp", 8, 8, {0, 255, 0});

    addObject(*level, "mixed", "videopanel");
    VideoPanel& video = *level->videoPanelMap.get("mixed");
    video.percent = false;
    video.scale = Vector2(300, 200);
    ASSERT_TRUE(video.loadSlot(1, "picture:video.bmp"));
    ASSERT_TRUE(video.loadSlot(2, "picture:blue.bmp"));

    // The panel next after the video panel: the text panel's own draw would reset the units.
    Panel& plain = panel("plain");
    plain.pos = Vector3(10, -10, 0.5f);
    plain.scale = Vector2(30, 30);
    addObject(*level, "label", "textpanel");
    TextPanel& label = *level->textPanelMap.get("label");
    label.pos = Vector3(60, -10, 1);
    label.color = Vector4(1, 0, 0, 1);
    label.setText("A");
    addObject(*level, "grid", "thumbnails");
    Thumbnails& grid = *level->thumbnailsMap.get("grid");
    grid.pos = Vector3(100, -10, 1);
    grid.scale.x = 84;  // the cell spans x 110 to 174, y -10 to -58
    ASSERT_TRUE(grid.addFile("thumb.bmp"));

    const struct {
        const char* over;
        int x, y;
        Rgb expected;
    } points[] = {{"panel", 20, -20, white}, {"text panel", 63, -15, red}, {"thumbnail", 140, -30, {0, 255, 0}}};
    messages.mark();
    for (const char* program : {"", "!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n"}) {
        if (*program) {
            ASSERT_TRUE(video.setShader(layerPrograms(), program));
            video.setShaderParameter(1, Vector4(1, 0, 1, 1));
        }
        frame();
        const Rgb videoColour = *program ? Rgb{255, 0, 255} : black;  // the slots modulate to black
        EXPECT_EQ(at(250, -150), videoColour) << "the video panel itself";
        for (const auto& point : points)
            EXPECT_EQ(at(point.x, point.y), point.expected) << point.over << (*program ? ", with a program" : "");
    }
    EXPECT_TRUE(messages.since().empty()) << messages.newest();
}

TEST_F(Layer2dTest, RedQuadParticlesColourTheirPlace) {
    addObject(*level, "sparks", "particle2d");
    Particle2d& e = *level->particle2dMap.get("sparks");
    e.type = "quads";
    e.pos = Vector2(100, -100);
    e.area = Vector2(0, 0);
    e.scale = Vector2(6, 6);
    e.color = Vector4(1, 0, 0, 1);
    e.velocity = e.velocityRandom = Vector2(0, 0);
    e.number = 5;
    frame();
    EXPECT_EQ(at(102, -96), red);  // a positive height extends upward from pos
    EXPECT_EQ(at(102, -101), black);
    e.type = "lines";
    e.scale = Vector2(0, -1);
    frame();
    EXPECT_EQ(at(102, -96), black);
}

TEST_F(Layer2dTest, ThumbnailGridLoadsAndShowsOnlyWhatIsInTheWindow) {
    addObject(*level, "grid", "thumbnails");
    Thumbnails& t = *level->thumbnailsMap.get("grid");
    for (int i = 0; i < 12; ++i) {
        const std::string file = "pic" + std::to_string(i) + ".bmp";
        texturetest::writePicture(file, 8, 8, {0, 255, static_cast<unsigned char>(i)});
        ASSERT_TRUE(t.addFile(file));
    }
    t.changed = true;
    frame();
    // 5 columns at x 18, 118, 218, 318, 418; rows 84 apart. In a 320 x 240 window columns
    // 0 to 3 of rows 0 to 2 touch it.
    EXPECT_EQ(t.picsPerRow, 4);
    EXPECT_FLOAT_EQ(t.entries[4]->pos.x, 418);
    EXPECT_FLOAT_EQ(t.entries[7]->pos.y, -84);
    EXPECT_FLOAT_EQ(t.entries[7]->size.y, 48);
    EXPECT_EQ(t.onScreen, (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 10, 11}));
    EXPECT_FALSE(t.entries[4]->textureLoaded);
    EXPECT_FALSE(t.entries[9]->textureLoaded);
    EXPECT_TRUE(t.entries[0]->textureLoaded);
    EXPECT_EQ(at(20, -2), (Rgb{0, 255, 0}));  // the texture made before the list was compiled
    EXPECT_EQ(at(17, -2), black);
    EXPECT_EQ(evalScript("obj.grid:currentlyVisible()[5]"), "pic5.bmp");

    // The list is called again without a rebuild while nothing changed.
    frame();
    EXPECT_EQ(at(120, -2), (Rgb{0, 255, 1}));

    // Scrolling by a row rebuilds: the first row leaves, nothing new loads from column 4.
    t.pos.y = 84;
    frame();
    EXPECT_EQ(t.onScreen.front(), 5);
    EXPECT_FALSE(t.entries[9]->textureLoaded);
    EXPECT_TRUE(messages.since().empty());

    // A quarter turn: 48 wide and 64 high; 270 is -90.
    t.rotateFile("pic5.bmp", 270);
    frame();
    EXPECT_FLOAT_EQ(t.entries[5]->size.x, 48);
    EXPECT_FLOAT_EQ(t.entries[5]->size.y, 64);
    EXPECT_FLOAT_EQ(t.cells.front().turn, -90);
}

TEST_F(Layer2dTest, ThumbnailsTurnThePicture) {
    writeQuadrantPicture("turned.bmp");
    addObject(*level, "turns", "thumbnails");
    Thumbnails& t = *level->thumbnailsMap.get("turns");
    ASSERT_TRUE(t.addFile("turned.bmp"));
    // The cell starts at x 18, y 0; the red quadrant shows the picture's top-left corner.
    struct Case {
        float rotation;
        std::pair<int, int> red, blue;
    };
    const Case cases[] = {
        {0, {26, -6}, {70, -6}},     // upright, 64 x 48
        {270, {24, -56}, {24, -8}},  // a quarter turn counter-clockwise, 48 x 64
        {-90, {24, -56}, {60, -56}},
        {90, {60, -8}, {24, -8}},  // a quarter turn clockwise
        {180, {70, -40}, {26, -6}},
        {45, {26, -6}, {70, -6}},
    };
    for (const Case& c : cases) {
        t.rotateFile("turned.bmp", c.rotation);
        frame();
        EXPECT_EQ(at(c.red.first, c.red.second), red) << c.rotation;
        EXPECT_EQ(at(c.blue.first, c.blue.second), blue) << c.rotation;
    }
}

// A grid draws the same picture whether its cells are grouped by picture or not: grouped
// only where no cell can cover another, else in their order, the later on top.
TEST_F(Layer2dTest, ThumbnailsShowTheirPictureInTheirOrder) {
    const std::vector<std::pair<std::string, Rgb>> pictures = {
        {"r.bmp", red}, {"g.bmp", Rgb{0, 255, 0}}, {"b.bmp", blue}};
    for (const auto& [file, colour] : pictures)
        texturetest::writePicture(file, 8, 8,
                                  {static_cast<unsigned char>(colour.r), static_cast<unsigned char>(colour.g),
                                   static_cast<unsigned char>(colour.b)});
    struct Cell {
        int x, y;
        Rgb colour;
    };
    struct Case {
        const char* what;
        float size;
        Vector3 pos;
        int pictureCount;  // the cells cycle through the first pictures
        bool apart;
        std::vector<Cell> shown;
    };
    const Case cases[] = {
        // Columns 100 apart from x 18, rows 84 apart: cell k shows picture k % 3.
        {"a grid of three pictures", 64, {0, 0, 0}, 3, true,
         {{50, -24, red}, {150, -24, Rgb{0, 255, 0}}, {250, -24, blue}, {50, -108, blue}, {150, -108, red},
          {250, -192, red}, {300, -24, black}}},
        // A negative size: one column at x 70 to 100, row r from y -200 + 10r up 22.5.
        // Rows 1 and 2 both cover y -172; row 2, drawn later, shows.
        {"rows over each other", -30, {100, -200, 0}, 2, false, {{85, -172, red}, {85, -162, Rgb{0, 255, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("grid") + c.what;
        addObject(*level, name, "thumbnails");
        Thumbnails& t = *level->thumbnailsMap.get(name);
        t.thumbnailSize = c.size;
        t.pos = c.pos;
        for (int k = 0; k < 40; ++k) ASSERT_TRUE(t.addFile(pictures[std::size_t(k % c.pictureCount)].first));
        frame();
        EXPECT_EQ(t.cellsApart, c.apart);
        for (const Cell& cell : c.shown) EXPECT_EQ(at(cell.x, cell.y), cell.colour) << cell.x << ", " << cell.y;
        t.visible = false;
    }
}

// Every 2D kind over one pixel, all at depth 0 except the panel beneath: the later kind in
// the pass's order covers the earlier, so taking the top one away shows the next.
TEST_F(Layer2dTest, EveryKindDrawsInThePassOrder) {
    ASSERT_TRUE(blockFontLoaded());
    texturetest::writePicture("thumb.bmp", 8, 8, {0, 0, 255});
    texturetest::writePicture("video.bmp", 8, 8, {255, 128, 0});

    Panel& p = panel("beneath");
    p.pos = Vector3(40, -40, -1);
    p.scale = Vector2(20, 20);
    p.color = Vector4(1, 0, 0, 1);

    addObject(*level, "label", "textpanel");
    TextPanel& text = *level->textPanelMap.get("label");
    text.pos = Vector3(46, -46, 0);
    text.color = Vector4(0, 1, 0, 1);
    text.setText("A");  // one 8 x 12 block
    ASSERT_FLOAT_EQ(text.scale.x, 8);

    addObject(*level, "grid", "thumbnails");
    Thumbnails& grid = *level->thumbnailsMap.get("grid");
    grid.pos = Vector3(20, -30, 0);
    grid.scale.x = 84;  // one column, margin 10: the cell spans x 30 to 94, y -30 to -78
    ASSERT_TRUE(grid.addFile("thumb.bmp"));

    addObject(*level, "video", "videopanel");
    VideoPanel& video = *level->videoPanelMap.get("video");
    video.percent = false;
    video.pos = Vector3(44, -44, 0);
    video.scale = Vector2(12, 12);
    ASSERT_TRUE(video.loadSlot(1, "picture:video.bmp"));

    addObject(*level, "sparks", "particle2d");
    Particle2d& sparks = *level->particle2dMap.get("sparks");
    sparks.type = "quads";
    sparks.pos = Vector2(40, -70);
    sparks.area = sparks.velocity = sparks.velocityRandom = Vector2(0, 0);
    sparks.scale = Vector2(20, 30);  // upward from pos, to y -40
    sparks.color = Vector4(1, 1, 0, 1);
    sparks.number = 3;

    Line2d& line = addRule();

    addObject(*level, "ring", "circle");
    Circle& ring = *level->circleMap.get("ring");
    ring.pos = Vector3(30, -50.5f, 0);
    ring.scale = Vector2(20, 20);  // its rightmost point crosses the pixel
    ring.color = Vector4(1, 0, 1, 1);

    struct Step {
        const char* top;
        Rgb colour;
        std::function<void()> takeAway;
    };
    const Step steps[] = {
        {"circle", {255, 0, 255}, [&] { ring.visible = false; }},
        {"2D line", {0, 255, 255}, [&] { line.visible = false; }},
        {"2D particles", {255, 255, 0}, [&] { sparks.number = 0; }},
        {"video panel", {255, 128, 0}, [&] { video.visible = false; }},
        {"thumbnails", {0, 0, 255}, [&] { grid.visible = false; }},
        {"text panel", {0, 255, 0}, [&] { text.visible = false; }},
        {"panel", {255, 0, 0}, [&] { p.visible = false; }},
        {"nothing", black, [] {}},
    };
    messages.mark();
    for (const Step& step : steps) {
        frame();
        EXPECT_EQ(at(49, -50), step.colour) << step.top;
        step.takeAway();
    }
    EXPECT_TRUE(messages.since().empty());
}

// The pass reads what it set from its record and asks the GL nothing in a frame: every kind
// drawn, the text strips allowed, once with the panels drawn without the depth test and once
// with it (for a kind drawn after them).
TEST_F(Layer2dTest, AFrameOfEveryKindAsksTheGlNothing) {
    ASSERT_TRUE(blockFontLoaded());
    texturetest::writePicture("opaque.bmp", 8, 8, {0, 0, 255});
    texturetest::writePicture("clear.tga", 8, 8, {90, 90, 90, 160});
    ASSERT_TRUE(avitest::makeClip("count.avi", "mjpeg", 10, 16, 16));
    for (int i = 0; i < 4; ++i) {
        Panel& p = panel("opaque" + std::to_string(i));
        p.loadImage(Panel::Image::Main, Path("opaque.bmp"));
        p.pos = Vector3(static_cast<float>(10 * i), -10, 0);
    }
    panel("clear").loadImage(Panel::Image::Main, Path("clear.tga"));
    panel("cut").setScissor(0, 0, 50, 50);
    const auto text = [&](const std::string& name, float x, float y) -> TextPanel& {
        addObject(*level, name, "textpanel");
        TextPanel& t = *level->textPanelMap.get(name);
        t.pos = Vector3(x, y, 1);
        t.setText("AB A");
        return t;
    };
    text("run", 10, -60);
    text("joining", 10, -80);
    text("clipped", 10, -100).setScissor(0, -90, 100, 20);
    TextPanel& scaled = text("scaled", 10, -120);
    scaled.scale = scaled.scale * 1.5f;
    text("right", 200, -140).align = "right";
    addObject(*level, "grid", "thumbnails");
    level->thumbnailsMap.get("grid")->pos = Vector3(150, -10, 2);
    ASSERT_TRUE(level->thumbnailsMap.get("grid")->addFile("opaque.bmp"));
    addObject(*level, "video", "videopanel");
    VideoPanel& video = *level->videoPanelMap.get("video");
    video.percent = false;
    video.pos = Vector3(250, -150, 0.5f);
    video.scale = Vector2(30, 30);
    ASSERT_TRUE(video.loadSlot(1, "file:count.avi"));
    ASSERT_TRUE(video.loadSlot(2, "picture:opaque.bmp"));

    // A query is counted.
    queries.counting = true;
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    queries.counting = false;
    ASSERT_EQ(queries.calls, 1);

    messages.mark();
    const bool cpu = hardware.softwareRasterizer;
    hardware.softwareRasterizer = true;
    for (const bool laterKinds : {false, true}) {
        if (laterKinds) {
            addRule();
            addObject(*level, "sparks", "particle2d");
            addObject(*level, "ring", "circle");
        }
        frame();  // pictures and a context's limits are taken at a first draw
        queries = QueryCount{};
        queries.counting = true;
        frame();
        queries.counting = false;
        EXPECT_EQ(queries.calls, 0) << (laterKinds ? "with kinds after the panels: " : "") << queries.names;
        EXPECT_EQ(layerState().text.lastStrips > 0, !laterKinds);
    }
    hardware.softwareRasterizer = cpu;
    EXPECT_TRUE(messages.since().empty()) << messages.newest();
}

// Text strips, whose image each flush uploads, are drawn only where the rasterizer runs on
// the CPU, the picture being the same either way.
TEST_F(Layer2dTest, TextStripsAreDrawnWhereTheRasterizerRunsOnTheCpu) {
    ASSERT_TRUE(halfGlyphFontLoaded());
    for (int i = 0; i < 3; ++i) {
        const std::string name = "line" + std::to_string(i);
        addObject(*level, name, "textpanel");
        TextPanel& t = *level->textPanelMap.get(name);
        t.pos = Vector3(5, -5 - 14 * static_cast<float>(i), 0);
        t.color = Vector4(1, 0.5f * static_cast<float>(i), 0, 0.8f);
        t.setText("AB BA\nB A");
    }
    const bool cpu = hardware.softwareRasterizer;
    std::vector<unsigned char> picture[2];
    for (const bool onCpu : {false, true}) {
        hardware.softwareRasterizer = onCpu;
        frame();
        picture[onCpu] = pixels;
        EXPECT_EQ(layerState().text.lastStrips > 0, onCpu);
    }
    hardware.softwareRasterizer = cpu;
    EXPECT_EQ(picture[0], picture[1]);
    EXPECT_NE(litBox(), (std::array<int, 4>{width, height, 0, 0}));
}

// A text panel changed between frames draws in the next frame what a text panel given its
// values draws afresh: nothing its quads, the pass's text run, the strips' images or the
// font's filter kept from before shows. With the strips and without.
TEST_F(Layer2dTest, AChangedTextPanelDrawsWhatAFreshOneDraws) {
    ASSERT_TRUE(halfGlyphFontLoaded());
    static const int thin = [] {
        fonttest::FontFileBuilder::blockFont(5, 9, 6).write("fonts/layer-thin.qzf");
        return fontManager.loadFont(Path("fonts/layer-thin.qzf"));
    }();
    ASSERT_NE(fontManager.font(thin), nullptr);
    addObject(*level, "label", "textpanel");
    TextPanel& label = *level->textPanelMap.get("label");
    label.pos = Vector3(10, -10, 1);
    label.color = Vector4(1, 0, 0, 1);
    label.setText("AB BA");
    addObject(*level, "kept", "textpanel");  // beside it in the run
    TextPanel& kept = *level->textPanelMap.get("kept");
    kept.pos = Vector3(20, -16, 0);
    kept.color = Vector4(0, 0, 1, 0.7f);
    kept.setText("BBB");

    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"as made", [] {}},
        {"new text", [&] { label.setText("BA\nA B"); }},
        {"text set directly", [&] { label.text = "AAB"; }},
        {"another font", [&] { label.font = thin, label.setText("AB BA"); }},
        {"scaled", [&] { label.scale = Vector2(label.scale.x * 1.5f, label.scale.y * 2); }},
        {"its own size again", [&] { label.setText(label.text); }},
        {"another colour", [&] { label.color = Vector4(0, 1, 0, 0.5f); }},
        {"the default font again", [&] { label.font = -1, label.setText("BB"); }},
        {"off whole pixels", [&] { label.pos = Vector3(30.4f, -40.6f, 1); }},
        {"on whole pixels, under the other", [&] { label.pos = Vector3(22, -18, -1); }},
    };
    const bool cpu = hardware.softwareRasterizer;
    for (const bool strips : {false, true}) {
        hardware.softwareRasterizer = strips;
        for (const Step& step : steps) {
            step.change();
            frame();
            const std::vector<unsigned char> changed = pixels;
            {
                Level empty;
                const CurrentLevel drawn(empty);
                drawLayer2d(layerState());
            }
            std::vector<TextPanel> fresh(2);
            for (size_t i = 0; i < 2; ++i) {
                const TextPanel& from = i == 0 ? label : kept;
                fresh[i].text = from.text, fresh[i].font = from.font, fresh[i].pos = from.pos;
                fresh[i].scale = from.scale, fresh[i].color = from.color;
            }
            if (label.pos.z > kept.pos.z) std::swap(fresh[0], fresh[1]);
            glClear(GL_COLOR_BUFFER_BIT);
            for (TextPanel& t : fresh) t.draw(layerState().gl);
            readBack();
            EXPECT_EQ(changed, pixels) << step.what << (strips ? ", with strips" : "");
        }
        label.pos = Vector3(10, -10, 1);
        label.color = Vector4(1, 0, 0, 1);
        label.setText("AB BA");
    }
    hardware.softwareRasterizer = cpu;
}

}  // namespace
