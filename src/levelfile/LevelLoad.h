#pragma once

#include <cstdint>
#include <string>

#include "core/Path.h"
#include "levelfile/LoadProgress.h"

class BinaryReader;
class Level;
namespace platform {
class MappedFile;
}

// Appends a level file's contents (or, for a .obj file, its meshes) to `level`; false on
// failure, with the reason (the log line or script message that tells it) in `reason` when
// given. A name that is not a regular file (a folder, a named pipe, a device) is refused
// without being opened. What script code run by the load (loadProgress, the create calls)
// asks to delete waits until the load has ended (script/EngineCalls.cpp).
bool loadLevel(Level& level, Path path, std::string* reason = nullptr);

// True while loadLevel runs: the frame update then skips perframe() and the updates.
extern bool levelLoading;

// loadLevel after the file is open: the level file in `in`, named by `path` (its
// extension, its folder for image searches, the names of stored textures), appended to
// `level`. The load from memory that the fuzz target drives goes through here too. When `in`
// reads `mapped` and the file is cut short under it, the load fails as for a short file.
bool loadLevelFrom(Level& level, BinaryReader& in, const Path& path, const platform::MappedFile* mapped = nullptr,
                   std::string* reason = nullptr);

// Uploads what a load made before a GL context existed (a level start file): the cube
// maps, the textures (sharing GL textures between references to one image file, as a
// load does) and the lightmaps still waiting. Nothing without a context.
void uploadWaitingTextures(Level& level);
