/*
 * Reads the GL driver's extension list once into shared flags, which hasExtension then searches by
 * name; loadExtensions has to run first, with a context current.
 */
#include "render/Extensions.h"

#include <GL/gl.h>

#include <cstring>

#include "core/Logger.h"

GlExtensionFlags glExtensionFlags;

bool hasExtension(const char* name) {
    const char* text = glExtensionFlags.extensions;
    if (text == nullptr || name == nullptr || *name == '\0') return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(text, name); at != nullptr;
         at = std::strstr(at + length, name)) {
        // A match must end at a space or the end of the list: GL_EXT_texture found inside
        // GL_EXT_texture3D is passed over and the search goes on behind it.
        const char after = at[length];
        if (after == ' ' || after == '\0') return true;
    }
    return false;
}

// Seam: decides multitexturing only; no other flag and no entry point yet.
bool loadExtensions() {
    glExtensionFlags.extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    Logger& log = Logs::channel(LogChannel::Renderer);
    glExtensionFlags.multitexture = hasExtension("GL_ARB_multitexture") ? 1 : 0;
    log.write(glExtensionFlags.multitexture ? "[Extensions] GL_ARB_multitexture Support"
                                            : "[Extensions] GL_ARB_multitexture NOT Supported");
    return true;
}
