#pragma once

struct Hardware;

// Which of the ARB extensions the driver offers, decided once in the start-up probe.
struct GlExtensionFlags {
    const char* extensions = nullptr;  // the driver's GL_EXTENSIONS text, not copied
    unsigned char multitexture = 0;
    unsigned char occlusionQuery = 0;
    unsigned char shaderObjects = 0;
    unsigned char vertexProgram = 0;
    unsigned char vertexBufferObject = 0;
    unsigned char fragmentProgram = 0;
    unsigned char pointParameters = 0;
};

extern GlExtensionFlags glExtensionFlags;

// Needs a current GL context: reads the driver's extension text, logs and records each of
// the seven extensions, sets the program and buffer flags of `hardware` and loads the entry
// points (render/device/GlEntryPoints.h).
void loadExtensions(Hardware& hardware);
// Steps after reading the text: decides, logs and loads from glExtensionFlags.extensions.
void loadExtensionsFromText(Hardware& hardware);
// Stores glGetString(GL_EXTENSIONS) in glExtensionFlags.extensions.
void glExtensionString();
// Whether the extension text holds the name followed by a blank or the end of the text.
bool hasExtension(const char* name);
