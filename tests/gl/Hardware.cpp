/*
 * Checks how a Hardware record is filled from the running GL driver, from the script's
 * compatibility rows and from the list of display modes. The detection tests share one record that
 * is bound to the script tables: SetUp resets it, registers the tables, presets the feature flags
 * and marks the log, and detect then picks a row and logs its key. Results are read both from the
 * C++ fields and through script expressions, so the binding is tested along with the values. The
 * remaining tests feed plain values to the classifying and mode-choosing functions.
 */
#include "render/device/Hardware.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "EngineSettingsScope.h"
#include "GlQueryCount.h"
#include "GlTestWindow.h"
#include "LogLines.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "core/Logger.h"
#include "platform/Window.h"
#include "render/device/Extensions.h"
#include "script/LuaHelpers.h"
#include "script/Script.h"

namespace {

// Needs a current GL context, since glGetString can return null without one and a std::string
// cannot be built from null.
std::string glText(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }


// The record the hardware tables bind in these tests: like the app's, it outlives the script
// state.
Hardware& tableRecord() {
    // Values written by one test are still here in the next, so a test that depends on defaults
    // has to assign a new Hardware first.
    static Hardware record;
    return record;
}

class HardwareDetect : public testing::Test {
protected:
    Hardware& hardware = tableRecord();
    void SetUp() override {
        ASSERT_TRUE(gltest::ready());
        // Fresh tables with their defaults, and the flags as the extension probe left them.
        hardware = Hardware();
        // The assignment above replaces the values in place, so the record keeps its address.
        // Registering again also brings back the compatibility rows that an earlier test's script
        // has overwritten or set to nil.
        registerHardwareTables(hardware);
        // Has to follow the reset, which would overwrite these values. Starting from true lets a
        // test see which flags detect switches off.
        hardware.fragmentProgram = hardware.vertexProgram = hardware.glsl = hardware.vbo = true;
        // Taken last, so that lines logged while registering do not count as detection output.
        mark = logMark(LogChannel::Renderer);
    }

    // The mark is not moved here, so a second call in the same test would return the lines of both
    // runs.
    std::vector<std::string> detectLog() {
        hardware.detect();
        return logLinesSince(LogChannel::Renderer, mark);
    }

    std::size_t mark = 0;
};

}  // namespace

// Holds on a driver whose vendor text has no row in the default tables, so that the choice ends at
// the general row. The whole log is compared, so an additional line or another order fails too.
TEST_F(HardwareDetect, DefaultsForAnUnlistedVendorLogTheDriverAndKeepPrograms) {
    GLint lights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    const std::vector<std::string> expected = {
        "VENDOR:" + glText(GL_VENDOR),
        "RENDERER:" + glText(GL_RENDERER),
        "VERSION:" + glText(GL_VERSION),
        "MAX_LIGHTS:" + std::to_string(lights),
        "['windows']['all']['all']",
        "FRAGMENT PROGRAM SUPPORT",
    };
    EXPECT_EQ(detectLog(), expected);
    // The expected values come from the driver's own texts, so these two checks do not depend on
    // which driver runs the test.
    EXPECT_EQ(hardware.vendor, vendorClass(glText(GL_VENDOR)));
    EXPECT_EQ(hardware.softwareRasterizer, rasterizesOnCpu(glText(GL_RENDERER)));
    EXPECT_TRUE(hardware.hack.shaders);
    EXPECT_FALSE(hardware.hack.slowTextureLevel);
    EXPECT_EQ(hardware.hack.mixer1_fp, "shaders/mixer1.fp");
    EXPECT_EQ(hardware.hack.mixer3_hardware_vp, "shaders/mixer3_hardware.vp");
    // Read through the script to show that hardwarehack there sees the values detect has just
    // chosen.
    EXPECT_EQ(evalScript("hardwarehack.mixer2_fp"), "shaders/mixer2.fp");
    EXPECT_TRUE(hardware.fragmentProgram);
}

// The row leaves out shaders, and the missing field counts as false: that alone turns the three
// program flags off.
TEST_F(HardwareDetect, ARowForTheRunningVendorWithoutShadersSwitchesProgramsOff) {
    // The driver texts go to the script as string literals, whatever they hold.
    ASSERT_TRUE(Script::instance().doString(
        "hardware.compatibility.windows[" + luaQuoted(glText(GL_VENDOR)) +
        "] = { all = { slowTextureLevel = true, mixer1_fp = 'x.fp' } }"));
    const std::vector<std::string> log = detectLog();
    // Guards the index below: size() is unsigned, so subtracting 2 from a shorter log would wrap
    // round to a huge index.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "['windows']['" + glText(GL_VENDOR) + "']['all']");
    EXPECT_EQ(log.back(), "FRAGMENT PROGRAM DISABLED");
    EXPECT_FALSE(hardware.fragmentProgram || hardware.vertexProgram || hardware.glsl);
    // Vertex buffers are not part of the shader decision, so this flag keeps the true that SetUp
    // gave it.
    EXPECT_TRUE(hardware.vbo);
    EXPECT_TRUE(hardware.hack.slowTextureLevel);
    EXPECT_EQ(hardware.hack.mixer1_fp, "x.fp");
    // The chosen row is not merged with the general one, whose "shaders/mixer2.fp" would otherwise
    // appear here.
    EXPECT_EQ(hardware.hack.mixer2_fp, "");  // a missing field arrives as nil
    EXPECT_EQ(evalScript("hardware.fragmentProgram"), "false");
}

TEST_F(HardwareDetect, ARendererEntryIsChosenByTheExactRendererText) {
    const std::string vendor = luaQuoted(glText(GL_VENDOR));
    // Setting windows to nil sends the search on to the "all" system. There the vendor has both a
    // general entry and one for this renderer, and only the latter names 'r.fp', which shows which
    // of the two was taken.
    ASSERT_TRUE(Script::instance().doString(
        "hardware.compatibility.all[" + vendor + "] = { all = { shaders = true }, [" +
        luaQuoted(glText(GL_RENDERER)) + "] = { shaders = true, mixer1_fp = 'r.fp' } }"
        " hardware.compatibility.windows = nil"));
    const std::vector<std::string> log = detectLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "['all']['" + glText(GL_VENDOR) + "']['" + glText(GL_RENDERER) + "']");
    EXPECT_EQ(hardware.hack.mixer1_fp, "r.fp");
    EXPECT_TRUE(hardware.fragmentProgram);
}

TEST_F(HardwareDetect, AnEntryReplacedByANonTableFallsBackAndIsReported) {
    ScriptMessageMark messages;
    messages.mark();
    // The value is present but is no table, unlike the nil of the previous test. Detection still
    // ends at the general windows row, and the bad value leaves at least one script message.
    ASSERT_TRUE(Script::instance().doString("hardware.compatibility.windows = 5"));
    const std::vector<std::string> log = detectLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "['windows']['all']['all']");
    EXPECT_FALSE(messages.since().empty());
}

// The window's sample buffers are asked of the GL by the first draw that needs them, once:
// asked by detect, they made the GL set up the window's buffers ahead of the first frame.
TEST_F(HardwareDetect, SampleBuffersAreAskedAtTheFirstNeedOnly) {
    const gltest::QueryCount atDetect = gltest::countQueries([&] { detectLog(); });
    // glGetIntegerv for GL_MAX_LIGHTS alone.
    std::size_t integerQueries = 0;
    // Searching on from at + 1 steps past the match just found; from at itself the loop would find
    // the same one forever. Other queries made by detect are in names too, so the total in calls
    // would not do here.
    for (std::size_t at = atDetect.names.find("glGetIntegerv"); at != std::string::npos;
         at = atDetect.names.find("glGetIntegerv", at + 1))
        ++integerQueries;
    EXPECT_EQ(integerQueries, 1u) << atDetect.names;

    GLint buffers = 0;
    // Asked directly and outside countQueries, as a reference for the answer, so it does not add
    // to the single query expected next.
    glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
    bool first = false, second = false;
    // SetUp has replaced the record, so no answer from an earlier test is kept and this is the
    // first need. The record then remembers the result, and the second call makes no query.
    EXPECT_EQ(gltest::countQueries([&] { first = hardware.multisampled(); }).calls, 1);
    EXPECT_EQ(gltest::countQueries([&] { second = hardware.multisampled(); }).calls, 0);
    EXPECT_EQ(first, buffers > 0);
    EXPECT_EQ(second, first);
    // A record never detected answers without asking, as before any window.
    Hardware undetected;
    EXPECT_EQ(gltest::countQueries([&] { EXPECT_FALSE(undetected.multisampled()); }).calls, 0);
}

// The run with the setting off comes first and must leave all four flags alone, which ties the
// clearing in the second run to the setting. Audio stays on in both.
TEST(Hardware, MinimumHardwareDebugClearsProgramsAndBuffersButNotAudio) {
    const EngineSettingsScope settings;
    Hardware hardware;
    hardware.fragmentProgram = hardware.vertexProgram = hardware.glsl = hardware.vbo = true;
    hardware.audio = true;
    settings->minimumHardwareDebug = false;
    hardware.applyMinimumHardwareDebug();
    EXPECT_TRUE(hardware.fragmentProgram && hardware.vertexProgram && hardware.glsl && hardware.vbo);

    settings->minimumHardwareDebug = true;
    hardware.applyMinimumHardwareDebug();
    EXPECT_FALSE(hardware.fragmentProgram || hardware.vertexProgram || hardware.glsl || hardware.vbo);
    EXPECT_TRUE(hardware.audio);
}

TEST(Hardware, VendorClassByPrefix) {
    EXPECT_EQ(vendorClass("NVIDIA Corporation"), "nvidia");
    EXPECT_EQ(vendorClass("ATI Technologies Inc."), "ati");
    EXPECT_EQ(vendorClass("Intel"), "unknown");
    // The comparison is case-sensitive, so the lower-case spelling does not match the prefix.
    EXPECT_EQ(vendorClass("nvidia"), "unknown");
    EXPECT_EQ(vendorClass(""), "unknown");
}

// Software renderers are known by name alone, and an empty name counts as hardware.
TEST(Hardware, RasterizerOnTheCpuByRendererName) {
    EXPECT_TRUE(rasterizesOnCpu("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(rasterizesOnCpu("softpipe"));
    EXPECT_TRUE(rasterizesOnCpu("Mesa X11 Software Rasterizer"));
    EXPECT_FALSE(rasterizesOnCpu("GeForce GTX 1080/PCIe/SSE2"));
    EXPECT_FALSE(rasterizesOnCpu(""));
}

// The three measures are ranked, not added up: height matters only among modes of the nearest
// width, and depth only among those that also have the nearest height.
TEST(ChooseScreenMode, NearestWidthThenHeightThenDepth) {
    const auto mode = [](int w, int h, int bits) { return DisplayMode{w, h, bits, 60}; };
    struct Case {
        std::vector<DisplayMode> modes;
        int width, height, depth;
        int wantWidth, wantHeight, wantDepth;
    };
    // For 1000 wide, 1024 is 24 away and 800 is 200 away, so 1024 wins. 1100 and 900 are both 100
    // away, and the smaller is taken; depth 24 lies 8 from both 16 and 32 and gives 16 likewise. A
    // width of -1 read as unsigned is 4294967295, so the widest mode is nearest. For height 700 at
    // width 1024, 768 is 68 away and beats 600 at 100. An empty list gives zeros.
    const Case cases[] = {
        {{mode(800, 600, 32), mode(1024, 768, 32)}, 1000, 700, 24, 1024, 768, 32},
        {{mode(1100, 700, 32), mode(900, 700, 32)}, 1000, 700, 32, 900, 700, 32},  // a tie: smaller
        {{mode(1024, 768, 32)}, 1024, 768, 16, 1024, 768, 32},  // depth only at 32
        {{mode(800, 600, 16), mode(800, 600, 32)}, 800, 600, 24, 800, 600, 16},
        {{mode(1280, 1024, 32), mode(640, 480, 32), mode(800, 600, 32)}, 10, 10, 32, 640, 480, 32},
        {{mode(1280, 1024, 32), mode(640, 480, 32), mode(800, 600, 32)}, 5000, 5000, 32, 1280, 1024, 32},
        {{mode(640, 480, 32), mode(800, 600, 32)}, -1, 0, 32, 800, 600, 32},  // unsigned request
        {{mode(1024, 600, 32), mode(1024, 768, 32), mode(800, 768, 32)}, 1024, 700, 32, 1024, 768, 32},
        {{}, 800, 600, 32, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ScreenMode got = chooseScreenMode(c.modes, c.width, c.height, c.depth);
        EXPECT_EQ(got.width, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(got.height, c.wantHeight) << c.width << "x" << c.height;
        EXPECT_EQ(got.bitsPerPixel, c.wantDepth) << c.width << "x" << c.height;
    }
}

TEST(HardwareTable, BoundFieldsDefaultsAndValidateScreenMode) {
    Hardware& hardware = tableRecord();
    hardware = Hardware();
    registerHardwareTables(hardware);
    // Written after registration on purpose: the script must see the new value, so the table reads
    // the record itself and not a copy made when it was registered.
    hardware.vendor = "nvidia";
    hardware.textureMemoryUsed = 1024;
    EXPECT_EQ(evalScript("hardware.vendor"), "nvidia");
    EXPECT_EQ(evalScript("hardware.textureMemoryUsed"), "1024");
    EXPECT_EQ(evalScript("hardware.compatibility.windows.Intel.all.shaders"), "false");
    EXPECT_EQ(evalScript("hardware.compatibility.windows.Intel.all.slowTextureLevel"), "true");
    EXPECT_EQ(evalScript("hardware.compatibility.all['NVIDIA Corporation'].all.mixer2_fp"),
              "shaders/mixer2_nvidia.fp");
    EXPECT_EQ(evalScript("hardware.compatibility.windows['ATI Technologies Inc.'].all.mixer1_hardware_vp"),
              "shaders/mixer1_hardware.vp");
    // Rows that share an os keep each other: both vendors of "all" are there.
    EXPECT_EQ(evalScript("hardware.compatibility.all.all.all.shaders"), "true");
    // The opposite direction: an assignment in the script has to reach the C++ field.
    ASSERT_TRUE(Script::instance().doString("hardwarehack.shaders = true"));
    EXPECT_TRUE(hardware.hack.shaders);

    ScriptMessageMark messages;
    messages.mark();
    // The depth is missing. select('#', ...) counts returned values, so "0" means that the call
    // returned nothing at all; a returned nil would count as 1.
    EXPECT_EQ(evalScript("select('#', hardware.validateScreenMode(800, 600))"), "0");
    EXPECT_EQ(messages.newest(), "validateScreenMode error: bad arguments");
    EXPECT_EQ(evalScript("type(hardware.validateScreenMode(800, 600, 32))"), "table");
    EXPECT_EQ(evalScript("type(hardware.screenModes)"), "table");
}

// The modes of a display that reports no refresh rate (the test's X server) are listed with
// rate 0 and chosen from like any other.
TEST(HardwareTable, ScreenModesOfUnknownRateAreListedAndChosen) {
    const std::vector<platform::DisplayModeInfo> all = platform::displayModes();
    platform::DisplayModeInfo desktop;
    ASSERT_TRUE(platform::currentDisplayMode(desktop));
    // An empty list would make the front() below undefined, so the test stops here instead.
    ASSERT_FALSE(all.empty());
    // Registering fills screenModes, so the test does this itself and does not rely on another
    // test having run before.
    registerHardwareTables(tableRecord());
    EXPECT_EQ(evalScript("#hardware.screenModes"), std::to_string(all.size()));
    const auto& first = all.front();
    // Lua lists start at 1, so entry 1 is compared with the first mode of the platform's list.
    EXPECT_EQ(evalScript("hardware.screenModes[1].size.x"), std::to_string(first.width));
    EXPECT_EQ(evalScript("hardware.screenModes[1].size.y"), std::to_string(first.height));
    EXPECT_EQ(evalScript("hardware.screenModes[1].bitDepth"), std::to_string(first.bitsPerPixel));
    EXPECT_EQ(evalScript("hardware.screenModes[1].refreshRate"), std::to_string(first.frequency));

    // The desktop's own size at 32 bits is expected back unchanged, which needs that mode to be in
    // the list: an exact match is at distance 0.
    const ScreenMode chosen = validateScreenMode(desktop.width, desktop.height, 32);
    EXPECT_EQ(chosen.width, desktop.width);
    EXPECT_EQ(chosen.height, desktop.height);
    EXPECT_EQ(chosen.bitsPerPixel, 32);
    const std::string request = "hardware.validateScreenMode(" + std::to_string(desktop.width) + ", " +
                                std::to_string(desktop.height) + ", 32)";
    // The table returned to the script holds x and y directly, whereas an entry of screenModes
    // keeps them under size.
    EXPECT_EQ(evalScript(request + ".x"), std::to_string(desktop.width));
    EXPECT_EQ(evalScript(request + ".y"), std::to_string(desktop.height));
    EXPECT_EQ(evalScript(request + ".bitDepth"), "32");
}
