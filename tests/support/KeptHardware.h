#pragma once

// Held by a test (or as a fixture member): when it goes, the hardware flags, the
// compatibility hacks, the extension flags and the loaded GL entry points are as they were
// when it was made. The script table and the texture memory count, which only grow, stay.
// The driver's extensions are loaded before the first snapshot, so that a test which loads
// them for the first time does not have them taken away again when it ends.

#include "GlTestWindow.h"
#include "render/device/Extensions.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"

class KeptHardware {
public:
    KeptHardware() : flags(driverLoaded()), saved(hardware) {
#define QZ_KEEP_ENTRY(type, name) entries.name = qz_##name;
        QZ_GL_ALL_ENTRIES(QZ_KEEP_ENTRY)
#undef QZ_KEEP_ENTRY
    }
    ~KeptHardware() {
        glExtensionFlags = flags;
        ScriptVariable* const table = hardware.scriptTable;
        const double memory = hardware.textureMemoryUsed;
        hardware = saved;
        hardware.scriptTable = table;
        hardware.textureMemoryUsed = memory;
#define QZ_RESTORE_ENTRY(type, name) qz_##name = entries.name;
        QZ_GL_ALL_ENTRIES(QZ_RESTORE_ENTRY)
#undef QZ_RESTORE_ENTRY
    }
    KeptHardware(const KeptHardware&) = delete;
    KeptHardware& operator=(const KeptHardware&) = delete;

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
    Hardware saved;
    Entries entries;
};
