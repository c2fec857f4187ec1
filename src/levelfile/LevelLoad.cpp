#include "levelfile/LevelLoad.h"

#include "core/Logger.h"
#include "scene/Level.h"

bool levelLoading = false;

// Seam: no level reader yet; every load fails.
bool Level::load(Path path) {
    levelLoading = true;
    Logs::instance().writeString("level load not available: " + path.text);
    levelLoading = false;
    return false;
}
