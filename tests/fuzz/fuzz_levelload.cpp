// A whole level load from a memory file into a fresh Level: header, textures,
// materials, lightmaps and objects, the linking by name and the end steps, with no GL
// context (uploads wait for one, as before the window exists). Each input starts from the
// default settings, whatever a load before it changed.
#include <cstdint>

#include "EngineSettingsScope.h"
#include "core/Path.h"
#include "kinds/LevelRelease.h"
#include "levelfile/BinaryStream.h"
#include "levelfile/LevelLoad.h"
#include "scene/Level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const EngineSettingsScope settings;
    Level level;
    BinaryReader in(data, size);
    loadLevelFrom(level, in, Path("fuzz.qzl"));
    releaseLevel(level);
    return 0;
}
