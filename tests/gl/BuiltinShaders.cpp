/*
 * Loads shader programs through a ShaderManager on a real GL context and judges the outcome by the
 * handles it returns and by the renderer log. Each test gets its own Hardware and manager, with
 * the mixer paths set to the generic files and a log mark taken last, so that only lines written
 * by the test body are examined. The tests cover the built-in set in its fixed order, the whole
 * shaders folder, and a load with the program stages switched off.
 */
#include "render/device/BuiltinShaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EngineSettingsScope.h"
#include "GlTestWindow.h"
#include "LogLines.h"
#include "ShippedShaders.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"

namespace {

// SetUp assigns these by index, so the order matters: entries 0 to 2 go to the vertex program
// fields, 3 to 5 to the fragment program fields.
const char* const genericMixers[] = {"shaders/mixer1_hardware.vp", "shaders/mixer2_hardware.vp",
                                     "shaders/mixer3_hardware.vp", "shaders/mixer1.fp",
                                     "shaders/mixer2.fp",          "shaders/mixer3.fp"};

class BuiltinShaders : public testing::Test {
protected:
    // Driver flags of the test's own for its manager.
    Hardware hardware;
    // Declared after hardware, which its constructor takes: members are built in declaration
    // order.
    ShaderManager shaders{hardware};
    void SetUp() override {
        ASSERT_TRUE(programsReady(hardware, [] {}));
        HardwareHack& hack = hardware.hack;
        hack.mixer1_hardware_vp = genericMixers[0];
        hack.mixer2_hardware_vp = genericMixers[1];
        hack.mixer3_hardware_vp = genericMixers[2];
        hack.mixer1_fp = genericMixers[3];
        hack.mixer2_fp = genericMixers[4];
        hack.mixer3_fp = genericMixers[5];
        // Taken at the end of the set-up, so logged() leaves out whatever programsReady wrote.
        mark = logMark(LogChannel::Renderer);
    }
    void TearDown() override { unbindPrograms(); }

    std::vector<std::string> logged() const { return logLinesSince(LogChannel::Renderer, mark); }

    std::size_t mark = 0;
};

// With a start position of 0, rfind can match only at the beginning of the line, which makes this
// a prefix test. The lines keep their order.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

}  // namespace

TEST_F(BuiltinShaders, FifteenProgramsLoadInTableOrderWithoutErrorsOrDigestMismatches) {
    loadBuiltinShaders(shaders);
    const std::vector<std::string> adds = linesStartingWith(logged(), "adding ");
    // The comparison is of whole lists, so order counts too: each fragment program comes just
    // before its vertex program, and envelope.vp, which has no partner, comes last.
    const std::vector<std::string> expected = {
        "adding fragment shader shaders/displace.fp",
        "adding vertex shader shaders/displace_hardware.vp",
        "adding fragment shader shaders/spec.fp",
        "adding vertex shader shaders/spec_hardware.vp",
        "adding fragment shader shaders/displace_spec.fp",
        "adding vertex shader shaders/displace_spec_hardware.vp",
        "adding fragment shader shaders/displace_spec_bump.fp",
        "adding vertex shader shaders/displace_spec_bump_hardware.vp",
        "adding fragment shader shaders/mixer1.fp",
        "adding vertex shader shaders/mixer1_hardware.vp",
        "adding fragment shader shaders/mixer2.fp",
        "adding vertex shader shaders/mixer2_hardware.vp",
        "adding fragment shader shaders/mixer3.fp",
        "adding vertex shader shaders/mixer3_hardware.vp",
        "adding vertex shader shaders/envelope.vp",
    };
    EXPECT_EQ(adds, expected);
    for (const std::string& line : logged()) {
        EXPECT_EQ(line.find("[Shader][ERROR]"), std::string::npos) << line;
        EXPECT_EQ(line.find("different from expected"), std::string::npos) << line;
        EXPECT_EQ(line.find("Could not open"), std::string::npos) << line;
    }
    EXPECT_TRUE(hardware.fragmentProgram);
    EXPECT_TRUE(hardware.vertexProgram);

    // Consecutive indices, in table order.
    const BuiltinPrograms& b = shaders.builtin;
    const int handles[] = {b.displaceFragmentProgram,         b.displaceVertexProgram,
                           b.specFragmentProgram,             b.specVertexProgram,
                           b.displaceSpecFragmentProgram,     b.displaceSpecVertexProgram,
                           b.displaceSpecBumpFragmentProgram, b.displaceSpecBumpVertexProgram,
                           b.mixer1FragmentProgram,           b.mixer1VertexProgram,
                           b.mixer2FragmentProgram,           b.mixer2VertexProgram,
                           b.mixer3FragmentProgram,           b.mixer3VertexProgram,
                           b.envelopeVertexProgram};
    // Only the distance from the first handle is checked, not its own value:
    // envelopeVertexProgram, at position 14, must be 14 above displaceFragmentProgram.
    for (int i = 1; i < 15; ++i) EXPECT_EQ(handles[i], handles[0] + i);
}

// Every other shipped program (the vendor mixers, the effects, mirrors and water) compiles
// on this driver too.
TEST_F(BuiltinShaders, EveryShippedProgramCompiles) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("shaders")) {
        const std::string path = "shaders/" + entry.path().filename().string();
        // Any entry without the .fp extension is added as a vertex program, so the folder must
        // hold nothing but shaders; one more file also changes the count expected below.
        const bool fragment = entry.path().extension() == ".fp";
        const int index = fragment ? shaders.addFragmentShader("", Path(path))
                                   : shaders.addVertexShader("", Path(path));
        EXPECT_GE(index, 0) << path;
        ++files;
    }
    // Fifteen of the set, six vendor mixers, four effects, two mirror and two water programs.
    EXPECT_EQ(files, 29);
    for (const std::string& line : logged()) EXPECT_EQ(line.find("[Shader][ERROR]"), std::string::npos) << line;
    EXPECT_TRUE(hardware.fragmentProgram);
    EXPECT_TRUE(hardware.vertexProgram);
}

TEST_F(BuiltinShaders, NothingLoadsWithoutFragmentPrograms) {
    // engine.minimumHardwareDebug switches the program stages off before the set loads.
    const EngineSettingsScope settings;
    settings->minimumHardwareDebug = true;
    hardware.applyMinimumHardwareDebug();
    // Compared with a count taken beforehand, so the check doesn't rely on the manager starting
    // out empty.
    const int before = shaders.count();
    loadBuiltinShaders(shaders);
    EXPECT_EQ(shaders.count(), before);
    EXPECT_TRUE(linesStartingWith(logged(), "adding ").empty());
}
