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

// Seam: no level writer yet; every save fails.
bool Level::save(Path path, bool) {
    Logs::instance().writeString("level save not available: " + path.text);
    return false;
}
