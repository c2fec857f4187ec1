// Video panels: slots and their sources, the per-slot values, the script methods, and the
// draw in a real GL window (the quad, its frame, the mixing program).
#include "kinds/LevelAdd.h"
#include "ui/VideoPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AviClips.h"
#include "BoundLevel.h"
#include "CurrentLevel.h"
#include "EngineSettingsScope.h"
#include "FakeCamera.h"
#include "FileFaults.h"
#include "GlTestWindow.h"
#include "ImageTestFiles.h"
#include "LogLines.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "core/EngineSettings.h"
#include "core/System.h"
#include "media/VideoSource.h"
#include "platform/FileSystem.h"
#include "render/device/Extensions.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/images/Bmp.h"
#include "scene/Level.h"
#include "script/Script.h"

namespace {

using avitest::Bgr;
using avitest::colourOf;

// SetUp makes one shared level current, binds the script tables to it again and marks the
// messages, so each test sees only messages of its own. The level lasts the process and keeps the
// panels added to it, which is why every test gives its panel a different name. Tests drive a
// panel through script text, draw it with drawIn and compare window pixels with shows.
class VideoPanelTest : public testing::Test {
protected:
    // The panels' programs: the driver's flags with fragment programs on, and a manager
    // over them that lasts the process, as the app's does.
    struct Programs {
        // Members are built in the order declared, and shaders is built from hardware, so hardware
        // has to stay first.
        Hardware hardware;
        ShaderManager shaders{hardware};
    };
    static Programs& programs() {
        static Programs own;
        return own;
    }

    void SetUp() override {
        ASSERT_TRUE(gltest::ready());
        gltest::loadExtensionsOnce();
        // Copying the driver's flags anew for every test also undoes what an earlier test changed:
        // ProgramMixesTheSlots ends with fragmentProgram switched off. The assignment goes into
        // the same object the manager was built over.
        programs().hardware = hardware;
        programs().hardware.fragmentProgram = true;
        setVideoPanelShaders(programs().shaders);
        System::get().workingDirectory = platform::workingDirectory();
        // Built by the first test that gets here and reused by the rest; a null result is kept
        // too, so each later test stops at the assertion below.
        static Level* level = newBoundLevel();
        ASSERT_TRUE(level);
        // Other tests make their own Levels current and bind the script tables to them.
        current.emplace(*level);
        ASSERT_TRUE(bindLevelTables(*level, false));
        // The clip is written once per process and the outcome remembered, so a failed write fails
        // every test here and not just the first.
        static const bool clip = avitest::makeClip("clip.avi", "mjpeg");
        ASSERT_TRUE(clip);
        // Marked last among the steps that can report something, so that messages from the setup
        // do not count in a test's since().
        messages.mark();
        gltest::clearErrors();
    }
    void TearDown() override {
        // A program left bound by a panel's draw would otherwise go on colouring what the next
        // test draws.
        unbindPrograms();
    }

    // The draws set the 2D layer's size of their own.
    EngineSettingsScope settings;
    // Optional because the level to make current is known only in SetUp, after the fixture has
    // been constructed.
    std::optional<CurrentLevel> current;

    static VideoPanel& add(const std::string& name) {
        addObject(*currentLevel, name, "videopanel");
        return *currentLevel->videoPanelMap.get(name);
    }
    // True means the text ran without a script error. A panel method called with bad arguments
    // reports a message and still gives true, so tests for misuse have to look at the messages.
    static bool run(const std::string& text) { return Script::instance().doString(text); }

    // Draws the panel into a cleared window whose 2D layer is `width` x `height` pixels
    // (origin top-left, y up), as the 2D pass sets it.
    static void drawIn(VideoPanel& panel, int width, int height) {
        // A panel in percent mode works out its rectangle from these two settings, so they must
        // agree with the projection set below.
        engineSettings->width = width;
        engineSettings->height = height;
        gltest::clear(0, 0, 0);
        // The viewport is the whole window whatever the layer's size, so the layer is scaled to
        // fit: at 1024 across a 64 pixel window, 16 layer pixels fall on one window pixel.
        glViewport(0, 0, gltest::windowWidth(), gltest::windowHeight());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The top edge is y = 0 and the bottom edge y = -height, so a panel lower down has a more
        // negative y.
        glOrtho(0, width, -height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Other GL tests can leave these states on, and depth, blending, lighting or culling could
        // hide the quad or change the colour that shows compares.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        // The manager the panel's shader method compiles into.
        panel.draw(programs().shaders);
        // Waits until the drawing is complete before the test reads pixels or counts camera grabs.
        glFinish();
    }

    // A window pixel (from the bottom-left) against a frame colour.
    static ::testing::AssertionResult shows(int x, int y, const Bgr& expected) {
        // Each channel may differ by up to 14, since the clip is motion JPEG and its colours do
        // not survive compression exactly. Bgr lists blue first, so {90, 40, 200} means red 200,
        // green 40 and blue 90.
        const auto rgb = gltest::pixel(x, y);
        if (std::abs(rgb[0] - expected.r) <= 14 && std::abs(rgb[1] - expected.g) <= 14 &&
            std::abs(rgb[2] - expected.b) <= 14)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "RGB (" << int(rgb[0]) << ", " << int(rgb[1]) << ", " << int(rgb[2])
                                             << ") at " << x << ", " << y << ", expected (" << expected.r << ", "
                                             << expected.g << ", " << expected.b << ")";
    }

    ScriptMessageMark messages;
};

// The colour drawIn clears to, so a pixel that shows it was not covered by the quad.
const Bgr black{0, 0, 0};

TEST_F(VideoPanelTest, StartsVisibleWithItsDefaults) {
    VideoPanel& panel = add("fresh");
    EXPECT_TRUE(panel.visible);
    EXPECT_TRUE(panel.percent);
    // -1 stands for no program; a shader() call that fails puts the panel back to it.
    EXPECT_EQ(panel.shader, -1);
    EXPECT_TRUE(panel.slots.empty());
    EXPECT_EQ(evalScript("obj.fresh.name"), "fresh");
}

TEST_F(VideoPanelTest, SlotRules) {
    VideoPanel& panel = add("slots");
    ASSERT_TRUE(run("obj.slots:load(3, 'file:clip.avi')"));
    // Scripts count slots from 1. Loading slot 3 first grows the list to three entries and leaves
    // slots 1 and 2 as empty texts.
    EXPECT_EQ(panel.slots, (std::vector<std::string>{"", "", "file:clip.avi"}));
    EXPECT_TRUE(messages.since().empty());

    // One text, one source: pausing slot 3 pauses slot 1 too.
    ASSERT_TRUE(run("obj.slots:load(1, 'file:clip.avi')"));
    ASSERT_EQ(panel.videoSources.size(), 1u);
    VideoSource* source = panel.videoSources.at("file:clip.avi");
    ASSERT_TRUE(run("obj.slots:autoplay(3, false)"));
    EXPECT_FALSE(source->playing);
    // The flags are kept per slot and grow like the slots, with true for those not set. The source
    // is shared, so the false given for slot 3 stopped it for slot 1 as well, although slot 1's
    // own flag still says true.
    EXPECT_EQ(panel.autoplay, (std::vector<bool>{true, true, false}));

    ASSERT_TRUE(run("obj.slots:load(1, '')"));
    EXPECT_EQ(panel.slots[0], "");

    ASSERT_TRUE(run("obj.slots:load(2, 'movie:clip.avi')"));
    EXPECT_EQ(messages.newest(),
              "error, unknown video source type 'movie:clip.avi', should be file:, picture: or camera:");
    // The text is stored although it was reported, so the draw has to cope with a slot that has no
    // source behind it.
    EXPECT_EQ(panel.slots[1], "movie:clip.avi");

    // No slot 0 or below, and no slot beyond the limit: refused without change.
    const std::vector<std::string> before = panel.slots;
    // 1e12 and -1e12 do not fit a 32-bit int, so these calls also cover a limit that is tested
    // only after the number has been converted.
    for (const char* call : {"obj.slots:load(0, 'file:clip.avi')", "obj.slots:load(-4, 'file:clip.avi')",
                             "obj.slots:load(1e12, 'file:clip.avi')", "obj.slots:autoplay(1e12, true)",
                             "obj.slots:frame(-1e12, 3)"})
        ASSERT_TRUE(run(call)) << call;
    EXPECT_EQ(panel.slots, before);
    gltest::clear();
    drawIn(panel, 64, 64);  // the unknown text and the empty slots draw nothing
}

TEST_F(VideoPanelTest, AFailedSourceStaysEnteredAndIsSkippedByTheDraw) {
    VideoPanel& panel = add("broken");
    ASSERT_TRUE(run("obj.broken:load(1, 'file:missing.avi')"));
    EXPECT_EQ(messages.newest(), "error loading video");
    // The failed source keeps its entry under the slot's text. The second load finds that entry,
    // which is why it neither opens the file again nor reports a second time.
    ASSERT_EQ(panel.videoSources.count("file:missing.avi"), 1u);
    messages.mark();
    ASSERT_TRUE(run("obj.broken:load(2, 'file:missing.avi')"));
    EXPECT_TRUE(messages.since().empty()) << "entered once, not opened again";
    // Setting values on a failed source is accepted without effect: the frame and the rate both
    // read back as 0 below.
    ASSERT_TRUE(run("obj.broken:frame(1, 5) obj.broken:fps(1, 10) obj.broken:autoplay(1, false)"));
    EXPECT_EQ(evalScript("obj.broken:frame(1)"), "0");
    EXPECT_EQ(evalScript("obj.broken:fps(1)"), "0");
    panel.pos = {0, 0, 0};
    drawIn(panel, 64, 64);
    EXPECT_TRUE(shows(32, 32, {255, 255, 255})) << "no texture: the quad in the panel colour";
}

TEST_F(VideoPanelTest, FileSlotShowsTheFrameGiven) {
    VideoPanel& panel = add("movie");
    ASSERT_TRUE(run("obj.movie:load(1, 'file:clip.avi') obj.movie:frame(1, 10) obj.movie:autoplay(1, false)"));
    EXPECT_EQ(evalScript("obj.movie:frame(1)"), "10");
    // No rate has been set yet, so this is the one the source started with.
    EXPECT_EQ(evalScript("obj.movie:fps(1)"), "25");
    drawIn(panel, 64, 64);
    EXPECT_TRUE(shows(32, 48, colourOf(10))) << "the top three quarters of the frame";
    // The band fills the lowest quarter, window rows 0 to 15. In a frame drawn upside down, row 4
    // would show the frame's colour instead.
    EXPECT_TRUE(shows(32, 4, avitest::bandColour)) << "the band at the bottom: upright";

    // frame() gives the value last set, not the playing position.
    ASSERT_TRUE(run("obj.movie:autoplay(1, true) obj.movie:fps(1, 1000)"));
    drawIn(panel, 64, 64);
    EXPECT_EQ(evalScript("obj.movie:frame(1)"), "10");
    EXPECT_EQ(evalScript("obj.movie:fps(1)"), "1000");

    // A huge frame number is clamped before it becomes an int, then wraps to frame 0.
    ASSERT_TRUE(run("obj.movie:autoplay(1, false) obj.movie:frame(1, 1e30)"));
    drawIn(panel, 64, 64);
    EXPECT_EQ(panel.videoSources.at("file:clip.avi")->frame, 0);
    EXPECT_TRUE(shows(32, 48, colourOf(0)));
}

// A panel that shows one clip after another lets go of the file of each clip no slot shows:
// it held every one for the run, so that 1,000 clips took every descriptor of a desktop's
// limit. A clip named again goes on from the frame it stood at; one two slots show stays open.
TEST_F(VideoPanelTest, AClipNoSlotShowsHoldsNoFile) {
    VideoPanel& panel = add("reel");
    ASSERT_TRUE(run("obj.reel:load(1, 'file:clip.avi') obj.reel:frame(1, 10) obj.reel:autoplay(1, false)"));
    drawIn(panel, 64, 64);
    // The pointer is used again after 200 other loads, so the source object has to stay in the map
    // when its file is let go; only its stream may become null.
    const VideoSource* first = panel.videoSources.at("file:clip.avi");
    ASSERT_NE(first->aviStream(), nullptr);

    // Counted while the first clip is open, so the count already includes one clip's file.
    const int before = openDescriptors();
    constexpr int clips = 200;
    for (int i = 0; i < clips; ++i) {
        const std::string name = "reel" + std::to_string(i) + ".avi";
        // Hard links give 200 different names, and so 200 sources, without copying the clip.
        // create_hard_link throws if the name exists, so a link left by a run that stopped early
        // is removed first; removing a name that is not there does no harm.
        std::filesystem::remove(name);
        std::filesystem::create_hard_link("clip.avi", name);
        ASSERT_TRUE(run("obj.reel:load(1, 'file:" + name + "')"));
        drawIn(panel, 64, 64);
    }
    // The margin of 5 allows for a few unrelated descriptors, while holding on to every clip would
    // add about 200.
    EXPECT_LT(openDescriptors(), before + 5) << "the files of the clips shown before are held";
    EXPECT_EQ(first->aviStream(), nullptr);
    EXPECT_TRUE(messages.since().empty()) << messages.since()[0];

    ASSERT_TRUE(run("obj.reel:load(1, 'file:clip.avi')"));
    drawIn(panel, 64, 64);
    EXPECT_NE(first->aviStream(), nullptr);
    EXPECT_EQ(first->frame, 10);
    EXPECT_TRUE(shows(32, 48, colourOf(10))) << "the clip goes on from its frame";

    // Slot 2 takes the clip before slot 1 gives it up, so at no moment is the clip without a slot.
    ASSERT_TRUE(run("obj.reel:load(2, 'file:clip.avi') obj.reel:load(1, 'file:reel0.avi')"));
    EXPECT_NE(first->aviStream(), nullptr) << "slot 2 still shows it";
    for (int i = 0; i < clips; ++i) std::filesystem::remove("reel" + std::to_string(i) + ".avi");
}

TEST_F(VideoPanelTest, PercentQuadCoversItsShareOfTheWindow) {
    VideoPanel& panel = add("quad");
    ASSERT_TRUE(run("obj.quad:load(1, 'file:clip.avi') obj.quad:autoplay(1, false) obj.quad:frame(1, 100)"));
    panel.pos = {0.25f, -0.5f, 0.0f};
    panel.scale = {0.5f, 0.5f};
    engineSettings->width = 1024;
    engineSettings->height = 768;
    // x and y are the top-left corner, z and w the size. In percent mode they are shares of the
    // layer: 0.25 * 1024 = 256, -0.5 * 768 = -384, 0.5 * 1024 = 512 and 0.5 * 768 = 384.
    const Vector4 rect = panel.rectangle();
    EXPECT_FLOAT_EQ(rect.x, 256);
    EXPECT_FLOAT_EQ(rect.y, -384);
    EXPECT_FLOAT_EQ(rect.z, 512);
    EXPECT_FLOAT_EQ(rect.w, 384);

    // 1024 x 768 onto the 64 x 64 window: (256, 384)-(768, 768) from the top-left is
    // x 16..48, y 0..32 from the bottom.
    drawIn(panel, 1024, 768);
    // These points lie inside the quad, up to 2 pixels from its edges at x 16 and 48 and y 32; the
    // next line takes points as close on the outside. An edge that is off by a few pixels
    // therefore fails.
    for (const auto& [x, y] : {std::pair{18, 30}, {46, 30}, {32, 20}}) EXPECT_TRUE(shows(x, y, colourOf(100)));
    for (const auto& [x, y] : {std::pair{14, 20}, {50, 20}, {32, 34}, {32, 60}}) EXPECT_TRUE(shows(x, y, black));

    // With percent off, pos and scale are layer pixels already and pass through unchanged.
    panel.percent = false;
    panel.pos = {100, -200, 0};
    panel.scale = {300, 100};
    const Vector4 pixels = panel.rectangle();
    EXPECT_FLOAT_EQ(pixels.x, 100);
    EXPECT_FLOAT_EQ(pixels.y, -200);
    EXPECT_FLOAT_EQ(pixels.z, 300);
    EXPECT_FLOAT_EQ(pixels.w, 100);
    panel.visible = false;
    drawIn(panel, 1024, 768);
    EXPECT_TRUE(shows(32, 20, black)) << "a hidden panel draws nothing";
}

TEST_F(VideoPanelTest, PictureSlots) {
    std::vector<unsigned char> pixels(8 * 8 * 3);
    // One plain colour, red 200, green 40, blue 90, so neither filtering nor the picture's
    // orientation affects the pixels compared.
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 200;
        pixels[i + 1] = 40;
        pixels[i + 2] = 90;
    }
    ASSERT_TRUE(bmpLoader.save(Path("pic.bmp"), imagetest::imageOf(pixels.data(), 8, 8, 3)));
    VideoPanel& panel = add("still");
    panel.pos = {0.25f, -0.5f, 0.0f};
    panel.scale = {0.5f, 0.5f};
    ASSERT_TRUE(run("obj.still:load(1, 'picture:pic.bmp')"));
    // Success is reported as well, so a new message after loading a picture does not by itself
    // mean an error.
    EXPECT_EQ(messages.newest(), "picture 'pic.bmp', loaded successfully");
    ASSERT_EQ(panel.pictures.count("picture:pic.bmp"), 1u);
    const GLuint first = static_cast<GLuint>(panel.pictures.at("picture:pic.bmp"));

    drawIn(panel, 1024, 768);
    for (const auto& [x, y] : {std::pair{18, 30}, {46, 2}, {32, 20}}) EXPECT_TRUE(shows(x, y, {90, 40, 200}));
    for (const auto& [x, y] : {std::pair{14, 20}, {50, 20}, {32, 34}, {32, 60}}) EXPECT_TRUE(shows(x, y, black));

    // Pictures are loaded again at every load; the texture replaced is freed.
    ASSERT_TRUE(run("obj.still:load(1, 'picture:pic.bmp')"));
    // GL may hand out a freed name again, so the names are sure to differ only if the new texture
    // is made before the old one is deleted.
    EXPECT_NE(static_cast<GLuint>(panel.pictures.at("picture:pic.bmp")), first);
    EXPECT_FALSE(glIsTexture(first));

    ASSERT_TRUE(run("obj.still:load(2, 'picture:none.bmp')"));
    // Only the start of the message is compared, because the reason after the comma is not fixed
    // here.
    EXPECT_EQ(messages.newest().rfind("Error loading file 'none.bmp', ", 0), 0u) << messages.newest();
    // Unlike a failed video, a failed picture gets no entry in its map, though the slot keeps the
    // text.
    EXPECT_EQ(panel.pictures.count("picture:none.bmp"), 0u);
    EXPECT_EQ(panel.slots[1], "picture:none.bmp");
    drawIn(panel, 1024, 768);  // slot 2 binds texture 0
}

TEST_F(VideoPanelTest, ShaderParameters) {
    VideoPanel& panel = add("params");
    // The function wrapper turns several statements into the one expression evalScript takes.
    // Reading parameter 3 grows the list to three, all zero, so the sum is 0.
    EXPECT_EQ(evalScript("(function() local p = obj.params:shaderParameter(3) return p.x + p.y + p.z + p.w end)()"),
              "0");
    EXPECT_EQ(panel.shaderParameters.size(), 3u);
    // Index 0 is not refused here as it is for slots: the four values land in the first parameter,
    // which scripts also reach as 1.
    ASSERT_TRUE(run("obj.params:shaderParameter(0, 1, 2, 3, 4)"));
    EXPECT_EQ(evalScript("obj.params:shaderParameter(1).z"), "3");
    EXPECT_EQ(panel.shaderParameters[0].w, 4.0f);
    ASSERT_TRUE(run("obj.params:shaderParameter(2, 5)"));  // three arguments: nothing happens
    EXPECT_EQ(panel.shaderParameters[1].x, 0.0f);
}

TEST_F(VideoPanelTest, ProgramMixesTheSlots) {
    VideoPanel& panel = add("mix");
    // Two texts name the same file, so they are two sources: frame 0 and frame 200.
    ASSERT_TRUE(run("obj.mix:load(1, 'file:clip.avi') obj.mix:load(2, 'file:./clip.avi')"
                    "obj.mix:autoplay(1, false) obj.mix:autoplay(2, false) obj.mix:frame(2, 200)"));
    // Texture units count from 0 and slots from 1, so texture[1] is slot 2. The program ignores
    // slot 1, and only slot 2's frame 200 can give the colour expected after the draw.
    ASSERT_TRUE(run("obj.mix:shader('!!ARBfp1.0\\nTEX result.color, fragment.texcoord[0], texture[1], 2D;\\nEND\\n')"));
    EXPECT_TRUE(messages.since().empty());
    EXPECT_GE(panel.shader, 0);
    const int index = panel.shader;
    ASSERT_TRUE(run("obj.mix:shader('!!ARBfp1.0\\nTEX result.color, fragment.texcoord[0], texture[1], 2D;\\nEND\\n')"));
    EXPECT_EQ(panel.shader, index) << "a known program text is not compiled again";
    drawIn(panel, 64, 64);
    EXPECT_TRUE(shows(32, 48, colourOf(200)));

    // A parameter reaches the program: program.local[0] as the colour.
    ASSERT_TRUE(run("obj.mix:shader('!!ARBfp1.0\\nMOV result.color, program.local[0];\\nEND\\n')"
                    "obj.mix:shaderParameter(1, 0, 1, 0, 1)"));
    drawIn(panel, 64, 64);
    EXPECT_TRUE(shows(32, 48, {0, 255, 0}));

    // The manager reads this flag when it is asked to compile. The program text that follows is a
    // new one, since a text already known would be found without compiling. The next SetUp
    // switches the flag on again.
    programs().hardware.fragmentProgram = false;
    ASSERT_TRUE(run("obj.mix:shader('!!ARBfp1.0\\nMOV result.color, fragment.color;\\nEND\\n')"));
    EXPECT_EQ(messages.newest(), "error loading shader");
    EXPECT_EQ(panel.shader, -1);
}

TEST_F(VideoPanelTest, FakeCameraGrabsEveryDraw) {
    // Declared before the scope, so the camera is destroyed after the scope that refers to it.
    FakeCamera camera;
    FakeCameraScope scope(camera);
    VideoPanel& panel = add("cam");
    const size_t mark = logMark(LogChannel::Video);
    ASSERT_TRUE(run("obj.cam:load(1, 'camera:2')"));
    const auto lines = logLinesSince(LogChannel::Video, mark);
    // Searched for among the new lines, not compared with all of them, since other lines may be
    // logged too. The number in 'camera:2' appears in the device name.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "start init of device of 'camera-2'"), lines.end());
    // Grabs are numbered from 0: init takes 0 and making the texture takes 1, so the three draws
    // show grabs 2, 3 and 4.
    for (int draw = 0; draw < 3; ++draw) {
        drawIn(panel, 64, 64);
        // Grabs: one at init, one when the texture is made, one per draw.
        EXPECT_TRUE(shows(32, 32, colourOf(camera.grabs - 1))) << draw;
    }
    EXPECT_EQ(camera.grabs, 5);
}

TEST_F(VideoPanelTest, FailingCameraIsReportedAndLaterDrawsDoNotCrash) {
    FakeCamera camera;
    camera.failGrab = true;
    FakeCameraScope scope(camera);
    VideoPanel& panel = add("deadcam");
    ASSERT_TRUE(run("obj.deadcam:load(1, 'camera:1')"));
    EXPECT_EQ(messages.newest(), "error, could not access camera");
    // The camera works again, but the source failed when it was set up. The draws must get through
    // that mix; no picture is expected of them.
    camera.failGrab = false;
    drawIn(panel, 64, 64);
    drawIn(panel, 64, 64);
}

TEST_F(VideoPanelTest, ScriptMisuseMessages) {
    add("v");
    // With a dot in place of the colon, the first value takes the panel's place: obj.v.load(5, 1,
    // 'x') has the right number of arguments, but a 5 where the panel should be. Numbers must be
    // real numbers too, so the string '1' is turned down.
    const std::pair<const char*, const char*> cases[] = {
        {"obj.v:load(1)", "VideoPanel::load Error: Bad number of arguments"},
        {"obj.v.load(5, 1, 'x')", "VideoPanel::load error: bad arguments, should be accessed as a class"},
        {"obj.v:load('1', 'x')", "VideoPanel::load error: bad arguments, first argument should be a number"},
        {"obj.v:load(1, 2)", "VideoPanel::load error: bad arguments, second argument should be a string"},
        {"obj.v:shader()", "VideoPanel::shader Error: Bad arguments"},
        {"obj.v:shader(3)", "VideoPanel::shader error: bad arguments"},
        {"obj.v.shader(3, 'x')", "VideoPanel::shader error: bad arguments"},
        {"obj.v:autoplay(1)", "VideoPanel::autoplay Error: Bad number of arguments"},
        {"obj.v.autoplay(1, 1, true)", "VideoPanel::autoplay error: bad arguments, should be accessed as a class"},
        {"obj.v:autoplay(true, true)", "VideoPanel::autoplay error: bad arguments, first argument should be a number"},
        {"obj.v:autoplay(1, 'yes')", "VideoPanel::autoplay error: bad arguments, second argument should be a string"},
        {"obj.v:shaderParameter(1, 2, 3, 4)", "VideoPanel::shaderparameter Error: Bad number of arguments"},
        {"obj.v.shaderParameter(1, 2)",
         "VideoPanel::shaderparameter error: bad arguments, should be accessed as a class"},
        {"obj.v:shaderParameter('a')",
         "VideoPanel::shaderparameter error: bad arguments, first argument should be a number"},
        {"obj.v:shaderParameter(1, 2, 'y', 3, 4)",
         "VideoPanel::shaderparameter error: bad arguments, second argument should be a double"},
        {"obj.v:frame()", "VideoPanel::frame Error: Bad number of arguments"},
        {"obj.v.frame(1, 2)", "VideoPanel::frame error: bad arguments, should be accessed as a class"},
        {"obj.v:frame('a')", "VideoPanel::frame error: bad arguments, first argument should be a number"},
        {"obj.v:frame(1, 'a')", "VideoPanel::frame error: bad arguments, second argument should be a string"},
        {"obj.v:fps(1, 2, 3)", "VideoPanel::fps Error: Bad number of arguments"},
        {"obj.v:fps(1, false)", "VideoPanel::fps error: bad arguments, second argument should be a string"},
    };
    for (const auto& [call, message] : cases) {
        messages.mark(call);
        ASSERT_TRUE(run(call)) << call;
        // The whole list is compared, so a method has to stop at its first complaint; a second
        // message would fail the case.
        EXPECT_EQ(messages.since(), std::vector<std::string>{message}) << call;
    }
    // A table whose name reaches no panel: nothing happens, nothing is returned.
    EXPECT_EQ(evalScript("select('#', obj.v.frame({name = 'gone'}, 1))"), "0");
}

}  // namespace
