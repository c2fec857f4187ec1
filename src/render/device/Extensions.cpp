#include "render/device/Extensions.h"

#include <cstring>

#include "core/Logger.h"
#include "platform/Window.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"

GlExtensionFlags glExtensionFlags;

#define QZ_GL_DEFINE_ENTRY(type, name) type qz_##name = nullptr;
QZ_GL_ALL_ENTRIES(QZ_GL_DEFINE_ENTRY)
#undef QZ_GL_DEFINE_ENTRY

// A group of entry points is fetched by name; the group counts as loaded only when the
// driver returned every one of them. A group that is not complete is cleared again, so an
// absent extension never leaves a half-usable set of pointers behind.
#define QZ_GL_FETCH_ENTRY(type, name) \
    qz_##name = reinterpret_cast<type>(platform::glProcAddress(#name)); \
    complete = complete && qz_##name != nullptr;
#define QZ_GL_CLEAR_ENTRY(type, name) qz_##name = nullptr;
#define QZ_GL_LOAD_GROUP(GROUP)              \
    [] {                                     \
        bool complete = true;                \
        GROUP(QZ_GL_FETCH_ENTRY)             \
        if (!complete) { GROUP(QZ_GL_CLEAR_ENTRY) } \
        return complete;                     \
    }()

bool hasExtension(const char* name) {
    const char* text = glExtensionFlags.extensions;
    if (text == nullptr || name == nullptr || *name == '\0') return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(text, name); at != nullptr;
         at = std::strstr(at + length, name)) {
        const char after = at[length];
        if (after == ' ' || after == '\0') return true;
    }
    return false;
}

void glExtensionString() {
    glExtensionFlags.extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

namespace {

void logSupport(const char* extension, bool present, const char* presentWord = "Supported") {
    Logs::channel(LogChannel::Renderer)
        .appendText("[Extensions] ")
        .appendText(extension)
        .appendText(present ? " " : " NOT ")
        .appendText(present ? presentWord : "Supported")
        .flush();
}

}  // namespace

void loadExtensionsFromText(Hardware& hardware) {
    GlExtensionFlags& flags = glExtensionFlags;

    bool multitexture = hasExtension("GL_ARB_multitexture");
    if (multitexture) multitexture = QZ_GL_LOAD_GROUP(QZ_GL_MULTITEXTURE_ENTRIES);
    flags.multitexture = multitexture;
    logSupport("GL_ARB_multitexture", multitexture, "Support");

    const bool occlusion = hasExtension("GL_ARB_occlusion_query");
    flags.occlusionQuery = occlusion;
    logSupport("GL_ARB_occlusion_query", occlusion);

    bool shaderObjects = hasExtension("GL_ARB_shader_objects");
    if (shaderObjects) shaderObjects = QZ_GL_LOAD_GROUP(QZ_GL_SHADER_OBJECTS_ENTRIES);
    flags.shaderObjects = shaderObjects;
    if (shaderObjects) hardware.glsl = true;
    logSupport("GL_ARB_shader_objects", shaderObjects);

    // Both program stages need the shared program entry points. They are fetched before the
    // two lines are logged, so a stage whose entry points are missing is logged as absent.
    bool vertex = hasExtension("GL_ARB_vertex_program");
    bool fragment = hasExtension("GL_ARB_fragment_program");
    if ((vertex || fragment) && !QZ_GL_LOAD_GROUP(QZ_GL_PROGRAM_ENTRIES)) vertex = fragment = false;
    flags.vertexProgram = vertex;
    if (vertex) hardware.vertexProgram = true;
    logSupport("GL_ARB_vertex_program", vertex);
    flags.fragmentProgram = fragment;
    if (fragment) hardware.fragmentProgram = true;
    logSupport("GL_ARB_fragment_program", fragment);

    bool vbo = hasExtension("GL_ARB_vertex_buffer_object");
    if (vbo) vbo = QZ_GL_LOAD_GROUP(QZ_GL_BUFFER_OBJECT_ENTRIES);
    flags.vertexBufferObject = vbo;
    hardware.vbo = vbo;
    logSupport("GL_ARB_vertex_buffer_object", vbo);

    const bool points = hasExtension("GL_ARB_point_parameters");
    flags.pointParameters = points;
    logSupport("GL_ARB_point_parameters", points);
}

void loadExtensions(Hardware& hardware) {
    glExtensionString();
    loadExtensionsFromText(hardware);
}
