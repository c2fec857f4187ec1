/*
 * Checks how an extension name is looked up in a space-separated list and how the loader turns
 * such a list into log lines, flags and entry points. The tests either call loadExtensions on a
 * live context or put a list of their own in glExtensionFlags.extensions and call
 * loadExtensionsFromText. They share the global glExtensionFlags, so each one begins by holding a
 * KeptExtensions. Log output is checked by taking a mark in the renderer channel before the call
 * and comparing the lines written after it.
 */
#include "render/device/Extensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlTestWindow.h"
#include "KeptExtensions.h"
#include "LogLines.h"
#include "core/Logger.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"

namespace {


// Replaces the whole struct, so a flag set by an earlier test cannot pass for one set by the call
// under test.
void resetFlags() { glExtensionFlags = GlExtensionFlags(); }

}  // namespace

TEST(HasExtension, MatchesWholeNamesOnly) {
    const KeptExtensions kept;
    struct Case {
        const char* text;
        const char* name;
        bool expected;
    };
    // In the first row the name is only the start of a longer one, so a plain substring search
    // would wrongly say true. The second and fourth rows put that longer name ahead of the real
    // one: the search has to go on after a rejected hit.
    const Case cases[] = {
        {"GL_ARB_vertex_program_two GL_X", "GL_ARB_vertex_program", false},
        {"GL_ARB_vertex_program_two GL_ARB_vertex_program GL_X", "GL_ARB_vertex_program", true},
        {"GL_A GL_ARB_vertex_program", "GL_ARB_vertex_program", true},  // at the very end
        {"GL_ARB_vertex_programX GL_ARB_vertex_program", "GL_ARB_vertex_program", true},
        {"GL_A GL_B", "GL_C", false},
        {"", "GL_A", false},
    };
    for (const Case& c : cases) {
        glExtensionFlags.extensions = c.text;
        EXPECT_EQ(hasExtension(c.name), c.expected) << c.text << " / " << c.name;
    }
    // A null list must count as holding no extension, not be read as text.
    glExtensionFlags.extensions = nullptr;
    EXPECT_FALSE(hasExtension("GL_A"));
}

TEST(LoadExtensions, DriverWithEveryExtensionLogsSevenLinesAndLoadsEntryPoints) {
    const KeptExtensions kept;
    ASSERT_TRUE(gltest::ready());
    resetFlags();
    Hardware hardware;
    // Taken right before the call, so that whatever the set-up logs stays out of the comparison.
    const std::size_t mark = logMark(LogChannel::Renderer);
    loadExtensions(hardware);
    const std::vector<std::string> expected = {
        "[Extensions] GL_ARB_multitexture Support",
        "[Extensions] GL_ARB_occlusion_query Supported",
        "[Extensions] GL_ARB_shader_objects Supported",
        "[Extensions] GL_ARB_vertex_program Supported",
        "[Extensions] GL_ARB_fragment_program Supported",
        "[Extensions] GL_ARB_vertex_buffer_object Supported",
        "[Extensions] GL_ARB_point_parameters Supported",
    };
    // The whole list is compared, so the order and the number of lines count as well as their
    // text.
    EXPECT_EQ(logLinesSince(LogChannel::Renderer, mark), expected);

    const GlExtensionFlags& f = glExtensionFlags;
    EXPECT_TRUE(f.multitexture && f.occlusionQuery && f.shaderObjects && f.vertexProgram &&
                f.vertexBufferObject && f.fragmentProgram && f.pointParameters);
    EXPECT_TRUE(hardware.glsl && hardware.vertexProgram && hardware.fragmentProgram && hardware.vbo);

    // Every entry point is loaded, and one is called through its pointer.
#define QZ_GL_EXPECT_LOADED(type, name) EXPECT_NE(qz_##name, nullptr) << #name;
    QZ_GL_ALL_ENTRIES(QZ_GL_EXPECT_LOADED)
#undef QZ_GL_EXPECT_LOADED
    gltest::clearErrors();
    // Unit 0 is active in a new context, so a call that did nothing would be caught by asking for
    // unit 1.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1_ARB);
    // The active unit is context state, so it goes back to unit 0 for whatever uses this context
    // next.
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

TEST(LoadExtensions, FragmentProgramsWithoutVertexProgramsGetOnlyTheProgramEntryPoints) {
    const KeptExtensions kept;
    ASSERT_TRUE(gltest::ready());
    resetFlags();
    Hardware hardware;
    // As in a fresh process: no entry point loaded yet.
#define QZ_GL_CLEAR_FOR_TEST(type, name) qz_##name = nullptr;
    // Pointers left by an earlier full load would break the two null checks at the end, and would
    // let the non-null check pass even if nothing had been loaded.
    QZ_GL_ALL_ENTRIES(QZ_GL_CLEAR_FOR_TEST)
#undef QZ_GL_CLEAR_FOR_TEST
    const std::size_t mark = logMark(LogChannel::Renderer);
    glExtensionFlags.extensions = "GL_ARB_multitexture GL_ARB_fragment_program";
    loadExtensionsFromText(hardware);
    const std::vector<std::string> expected = {
        "[Extensions] GL_ARB_multitexture Support",
        "[Extensions] GL_ARB_occlusion_query NOT Supported",
        "[Extensions] GL_ARB_shader_objects NOT Supported",
        "[Extensions] GL_ARB_vertex_program NOT Supported",
        "[Extensions] GL_ARB_fragment_program Supported",
        "[Extensions] GL_ARB_vertex_buffer_object NOT Supported",
        "[Extensions] GL_ARB_point_parameters NOT Supported",
    };
    EXPECT_EQ(logLinesSince(LogChannel::Renderer, mark), expected);
    EXPECT_TRUE(hardware.fragmentProgram);
    EXPECT_FALSE(hardware.vertexProgram);
    EXPECT_FALSE(hardware.glsl);
    EXPECT_FALSE(hardware.vbo);
    // This function belongs to both the vertex and the fragment program extension, so either one
    // alone must be enough to load it.
    EXPECT_NE(qz_glProgramLocalParameter4fARB, nullptr);
    EXPECT_EQ(qz_glCreateProgramObjectARB, nullptr);
    EXPECT_EQ(qz_glBindBufferARB, nullptr);
    glExtensionFlags.extensions = nullptr;
}

TEST(LoadExtensions, WithoutMultitextureTheFirstLineSaysNotSupported) {
    const KeptExtensions kept;
    resetFlags();
    Hardware hardware;
    const std::size_t mark = logMark(LogChannel::Renderer);
    // The name occurs only as the start of a longer one, so the loader, too, has to go by whole
    // names.
    glExtensionFlags.extensions = "GL_ARB_multitexture_plus";
    loadExtensionsFromText(hardware);
    // front() on an empty vector is undefined, so the test has to stop here if nothing was logged.
    ASSERT_FALSE(logLinesSince(LogChannel::Renderer, mark).empty());
    EXPECT_EQ(logLinesSince(LogChannel::Renderer, mark).front(), "[Extensions] GL_ARB_multitexture NOT Supported");
    EXPECT_FALSE(glExtensionFlags.multitexture);
    glExtensionFlags.extensions = nullptr;
}
