#pragma once

// Held by a test that loads extensions from a made-up driver text: when it goes, the
// extension flags and the loaded GL entry points are as they were when it was made. The
// driver's extensions are loaded before the first snapshot, so that a test which loads them
// for the first time does not have them taken away again when it ends.

#include "GlTestWindow.h"
#include "render/device/Extensions.h"
#include "render/device/GlEntryPoints.h"

class KeptExtensions {
public:
    KeptExtensions() : flags(driverLoaded()) {
#define QZ_KEEP_ENTRY(type, name) entries.name = qz_##name;
        QZ_GL_ALL_ENTRIES(QZ_KEEP_ENTRY)
#undef QZ_KEEP_ENTRY
    }
    ~KeptExtensions() {
        glExtensionFlags = flags;
#define QZ_RESTORE_ENTRY(type, name) qz_##name = entries.name;
        QZ_GL_ALL_ENTRIES(QZ_RESTORE_ENTRY)
#undef QZ_RESTORE_ENTRY
    }
    KeptExtensions(const KeptExtensions&) = delete;
    KeptExtensions& operator=(const KeptExtensions&) = delete;

private:
    static const GlExtensionFlags& driverLoaded() {
        gltest::loadExtensionsOnce();
        return glExtensionFlags;
    }

    struct Entries {
#define QZ_ENTRY_FIELD(type, name) type name = nullptr;
        QZ_GL_ALL_ENTRIES(QZ_ENTRY_FIELD)
#undef QZ_ENTRY_FIELD
    };
    GlExtensionFlags flags;
    Entries entries;
};
