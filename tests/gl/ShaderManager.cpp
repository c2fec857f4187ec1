/*
 * Runs a shader manager against a real GL context and checks the indices it gives out, the records
 * behind them, the GL state it sets and the lines it logs. Tests write program text to files in
 * the working directory, add them by path and read the result back through the manager, GL queries
 * and the renderer log. The fixture gives each test its own capability flags and manager. The
 * manager heeds changes made to those flags after its construction, and a rejected ARB program
 * clears one itself, so the order of steps inside a test matters.
 */
#include "render/device/ShaderManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "GlTestWindow.h"
#include "LogLines.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "core/MD5.h"
#include "render/device/Extensions.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "script/Script.h"

namespace {

const char* const goodFragment = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
const char* const goodVertex = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
// GL rejects this text when it is loaded: MOVE is no ARB instruction and the operand is
// undeclared. The header line is valid, so the failure comes from the body.
const char* const badFragment = "!!ARBfp1.0\nMOVE result.color, nothing;\nEND\n";

// Binary mode keeps each newline a single byte on every platform, so the file's length and digest
// match the string's. The temporary stream closes at the end of the statement, so the file is
// complete before a shader is added from it.
void writeText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

// The hash has to be finalized before its hex form is asked for. The digest test relies on that
// form having lower-case letters.
std::string md5Of(const std::string& text) {
    MD5 md5;
    md5.update(text.data(), static_cast<uint32_t>(text.size()));
    md5.finalize();
    return md5.hex_digest();
}

// Matches whole lines exactly and ignores their position; a test that cares about order has to
// compare the list itself.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

class Shaders : public testing::Test {
protected:
    // The test's own: the engine's manager and flags stay as they were.
    Hardware hardware;
    // Declared after the flags because members are built in order and this one is constructed from
    // them; it is also destroyed before them.
    ShaderManager shaders{hardware};
    void SetUp() override {
        ASSERT_TRUE(gltest::ready());
        gltest::loadExtensionsOnce();
        // All stages are switched on by hand, so a test starts from the same flags whatever an
        // earlier one switched off in its own copy.
        hardware.fragmentProgram = hardware.vertexProgram = hardware.glsl = true;
        mark = logMark(LogChannel::Renderer);
        // Drops errors left in the context by earlier work, so that a later glGetError speaks only
        // of this test.
        gltest::clearErrors();
    }
    // Enabled targets and bound programs belong to the GL context, not to the manager object, and
    // would otherwise stay set after the test.
    void TearDown() override { shaders.unbindAll(); }

    std::vector<std::string> logged() const { return logLinesSince(LogChannel::Renderer, mark); }

    // The log position taken in SetUp; logged() returns only what was written after it.
    std::size_t mark = 0;
};

}  // namespace

// An add with an unknown file ending returns -1 but still uses up a record. If the first index is
// 0, the second is 1, the refused file takes slot 2, the next good one gets 3 and the count ends
// at 4.
TEST_F(Shaders, FileProgramsGetConsecutiveIndicesAndAFailedTypeStillTakesOne) {
    writeText("a.fp", goodFragment);
    const int first = shaders.addFragmentShader("", Path("a.fp"));
    const int second = shaders.addFragmentShader("", Path("a.fp"));
    const int badType = shaders.addFragmentShader("", Path("a.txt"));
    const int third = shaders.addFragmentShader("", Path("a.fp"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(badType, -1);
    EXPECT_EQ(third, first + 3);
    EXPECT_EQ(shaders.count(), first + 4);
    EXPECT_TRUE(hasLine(logged(), "adding fragment shader a.fp"));
    EXPECT_TRUE(hasLine(logged(), "Bad file type txt"));
    // A bad file ending leaves the stage on, unlike a syntax error in a program.
    EXPECT_TRUE(hardware.fragmentProgram);

    const Shader* shader = shaders.at(first);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->kind, ShaderKind::Arb);
    EXPECT_EQ(shader->target, static_cast<uint32_t>(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_EQ(shader->fragmentSourceLength, static_cast<int32_t>(std::string(goodFragment).size()));
    EXPECT_TRUE(glIsProgramARB(shader->programId));

    // A reload by the path rebuilds only the first record with that path.
    const uint32_t firstProgram = shader->programId;
    // Both ids are noted before the reload: the first must change, which shows that a new program
    // was made, and the second must not.
    const uint32_t secondProgram = shaders.at(second)->programId;
    ScriptMessageMark messages;
    messages.mark();
    EXPECT_TRUE(shaders.reloadShader("a.fp"));
    EXPECT_NE(shaders.at(first)->programId, firstProgram);
    EXPECT_EQ(shaders.at(second)->programId, secondProgram);
    // A successful reload is silent towards the script messages and only writes to the renderer
    // log.
    EXPECT_TRUE(messages.since().empty());
    EXPECT_TRUE(hasLine(logged(), "reload shader a.fp"));
    EXPECT_TRUE(hasLine(logged(), "reload fragment shader a.fp"));
}

// A program GL rejects gets its index, yet clears the fragment flag, and from then on both ways of
// adding a fragment program return -1.
TEST_F(Shaders, ASyntaxErrorSwitchesTheStageOffForLaterAdds) {
    writeText("bad.fp", badFragment);
    const int index = shaders.addFragmentShader("", Path("bad.fp"));
    EXPECT_GE(index, 0);  // the index is given out all the same
    const std::vector<std::string> lines = logged();
    // The size of the list stands for "not found", since no valid position equals it.
    std::size_t error = lines.size(), disabled = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The prefix is 16 characters long, so a longer line proves that some error text follows
        // it.
        if (lines[i].rfind("[Shader][ERROR] ", 0) == 0 && lines[i].size() > 16) error = i;
        if (lines[i] == "[Shader] Shaders Disabled") disabled = i;
    }
    ASSERT_LT(error, lines.size());
    EXPECT_EQ(disabled, error + 1);
    EXPECT_FALSE(hardware.fragmentProgram);

    const std::size_t before = shaders.count();
    const std::size_t next = logMark(LogChannel::Renderer);
    writeText("good.fp", goodFragment);
    EXPECT_EQ(shaders.addFragmentShader("", Path("good.fp")), -1);
    EXPECT_EQ(logLinesSince(LogChannel::Renderer, next),
              (std::vector<std::string>{"adding fragment shader good.fp", "No support for fragment programs"}));
    // A refusal for a switched-off stage adds no record here, whereas a bad file ending does.
    EXPECT_EQ(static_cast<std::size_t>(shaders.count()), before);
    EXPECT_EQ(shaders.addFragmentShaderFromCode(goodFragment), -1);
}

// A mismatch only warns: the add succeeds in each case. The upper-case form is the same hash, yet
// it warns because the expected text is compared as given.
TEST_F(Shaders, TheDigestIsComparedInLowerCase) {
    writeText("d.fp", goodFragment);
    const std::string digest = md5Of(goodFragment);
    std::string upper = digest;
    // The cast matters because toupper is undefined for negative char values. Digits stay as they
    // are, so the digest needs at least one letter for this case to differ.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string warning = "shader " + Path("d.fp").absolute() + " different from expected!";

    struct Case {
        std::string expected;
        bool warns;
    };
    for (const Case& c : {Case{digest, false}, Case{"", false}, Case{upper, true}}) {
        // A fresh mark for each case keeps a warning from one out of the check of the next.
        const std::size_t at = logMark(LogChannel::Renderer);
        EXPECT_GE(shaders.addFragmentShader(c.expected, Path("d.fp")), 0);
        EXPECT_EQ(hasLine(logLinesSince(LogChannel::Renderer, at), warning), c.warns) << c.expected;
    }
}

TEST_F(Shaders, MissingFilesAndUnsupportedStagesAreRefused) {
    const int index = shaders.addFragmentShader("", Path("missing.fp"));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(hasLine(logged(), "Could not open file '" + Path("missing.fp").absolute() + "': no such file or directory"));

    // With its flag off, an ARB vertex add is refused without a log line, while the fragment
    // counterpart logs that support is lacking.
    hardware.vertexProgram = false;
    writeText("v.vp", goodVertex);
    const std::size_t at = logMark(LogChannel::Renderer);
    EXPECT_EQ(shaders.addVertexShader("", Path("v.vp")), -1);
    EXPECT_TRUE(logLinesSince(LogChannel::Renderer, at).empty());

    hardware.vertexProgram = true;
    hardware.glsl = false;
    writeText("v.glv", "void main() { gl_Position = gl_Vertex; }\n");
    const int before = shaders.count();
    EXPECT_EQ(shaders.addVertexShader("", Path("v.glv")), -1);
    EXPECT_EQ(shaders.count(), before + 1);  // the record stays
    EXPECT_TRUE(hasLine(logged(), "No support for glsl vertex programs"));
}

// The record decides which target an index is bound to, so one fragment and one vertex program can
// be current together. They are bound before any parameter is set because ARB local parameters
// belong to the program bound at that moment.
TEST_F(Shaders, BindingAndParameters) {
    writeText("p.fp", goodFragment);
    writeText("p.vp", goodVertex);
    const int fragment = shaders.addFragmentShader("", Path("p.fp"));
    const int vertex = shaders.addVertexShader("", Path("p.vp"));
    ASSERT_GE(fragment, 0);
    ASSERT_GE(vertex, 0);

    shaders.bind(fragment);
    shaders.bind(vertex);
    EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_EQ(shaders.currentFragment, fragment);
    EXPECT_EQ(shaders.currentVertex, vertex);

    shaders.setVertexParameterd(1, 2, 3, 4);
    // The scalar call takes no index; its value is read back from local parameter 0, here in the
    // third component.
    shaders.setFragmentScalar(0.5f);
    shaders.setFragmentParameter(3, Vector4(1, 2, 3, 4));
    GLdouble local4[4] = {};
    glGetProgramLocalParameterdvARB(GL_VERTEX_PROGRAM_ARB, 4, local4);
    EXPECT_EQ(local4[0], 1);
    EXPECT_EQ(local4[3], 4);
    GLfloat local0[4] = {}, local3[4] = {};
    glGetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 0, local0);
    glGetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 3, local3);
    EXPECT_EQ(local0[2], 0.5f);
    EXPECT_EQ(local3[1], 2.0f);

    shaders.unbindAll();
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_EQ(shaders.currentFragment, -1);
    EXPECT_EQ(shaders.currentVertex, -1);

    // Indices no adder gave out are refused and logged.
    const std::size_t at = logMark(LogChannel::Renderer);
    shaders.bind(-1);
    // The count is one past the last index. This call, the bind of -1 and the lookup of -2 log one
    // line each, which makes the three expected below.
    shaders.bind(shaders.count());
    EXPECT_EQ(shaders.at(-2), nullptr);
    const std::vector<std::string> lines = logLinesSince(LogChannel::Renderer, at);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Shader error, no shader");
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Shaders, GlslShadersCompileAttachAndReportErrors) {
    writeText("ok.glf", "void main() { gl_FragColor = vec4(1.0); }\n");
    writeText("bad.glf", "void main() { gl_FragColor = nothing; }\n");
    const int ok = shaders.addFragmentShader("", Path("ok.glf"));
    ASSERT_GE(ok, 0);
    // A source length of 0 marks a GLSL record whose shader compiled; the failed one below keeps a
    // length other than 0.
    EXPECT_EQ(shaders.at(ok)->fragmentSourceLength, 0);  // compiled and attached
    GLint attached = 0;
    glGetObjectParameterivARB(shaders.at(ok)->glslProgram, GL_OBJECT_ATTACHED_OBJECTS_ARB, &attached);
    EXPECT_EQ(attached, 1);

    const int bad = shaders.addFragmentShader("", Path("bad.glf"));
    ASSERT_GE(bad, 0);
    EXPECT_NE(shaders.at(bad)->fragmentSourceLength, 0);
    bool reported = false;
    // Only the start of the line is compared, since the rest is the driver's own wording.
    for (const std::string& line : logged()) reported = reported || line.rfind("Fragment Shader Error:", 0) == 0;
    EXPECT_TRUE(reported);
    EXPECT_TRUE(hardware.fragmentProgram);  // a GLSL error leaves the stage on

    // Without GLSL support a glf add still gives an index, whose bind does nothing.
    hardware.glsl = false;
    const int unsupported = shaders.addFragmentShader("", Path("ok.glf"));
    EXPECT_GE(unsupported, 0);
    shaders.bind(unsupported);
    // Starts at -1 so that a query that wrote nothing could not pass for "no program", which is 0.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

// An unknown path is not a script error: the script runs to its end and the failure arrives as a
// message. An argument of the wrong type does make the script fail.
TEST_F(Shaders, ScriptReloadOfAnUnknownPathIsReported) {
    registerShaderTable(shaders);
    ScriptMessageMark messages;
    messages.mark();
    EXPECT_TRUE(Script::instance().doString("shader.reload('nowhere.fp')"));
    EXPECT_EQ(messages.newest(), "shader 'nowhere.fp' not found");
    EXPECT_FALSE(Script::instance().doString("shader.reload({})"));
}

TEST_F(Shaders, ReloadsOfGlslAndCodeRecords) {
    writeText("r.glf", "void main() { gl_FragColor = vec4(1.0); }\n");
    const int glsl = shaders.addFragmentShader("", Path("r.glf"));
    ASSERT_GE(glsl, 0);
    const uint32_t program = shaders.at(glsl)->glslProgram;
    // The file is rewritten before the reload, which has to read the new text from disk and link
    // again while the program id stays the same.
    writeText("r.glf", "void main() { gl_FragColor = vec4(0.5); }\n");
    EXPECT_TRUE(shaders.reloadShader("r.glf"));
    // A GLSL record stays GLSL: its shader object is compiled again into the same program.
    EXPECT_EQ(shaders.at(glsl)->kind, ShaderKind::Glsl);
    EXPECT_EQ(shaders.at(glsl)->glslProgram, program);
    GLint linked = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    EXPECT_EQ(linked, 1);

    // A program added from code has no path; a reload by the empty path finds it. Its own
    // manager: a record of a failed add earlier in the test has no path either.
    ShaderManager own(hardware);
    ASSERT_EQ(own.addFragmentShaderFromCode(goodFragment), 0);
    const std::size_t at = logMark(LogChannel::Renderer);
    // True means that a record was found, not that it was rebuilt: the log line below says there
    // was no program file to read.
    EXPECT_TRUE(own.reloadShader(""));
    EXPECT_TRUE(hasLine(logLinesSince(LogChannel::Renderer, at), "fragment program doesn't exist"));

    ScriptMessageMark messages;
    messages.mark();
    EXPECT_FALSE(shaders.reloadShader("never.fp"));
    EXPECT_EQ(messages.newest(), "shader 'never.fp' not found");
}
