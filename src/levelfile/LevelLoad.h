#pragma once

#include <cstdint>
#include <string>

#include "core/Path.h"

class BinaryReader;
class Level;
struct Layer2dState;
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
// The progress of the current (or last) load: the steps it plans, whatever the Level held
// before it, and the steps made so far; the script's loadProgress(fraction) is given the
// steps made over the steps planned.
extern int64_t loadProgressTotal;
extern int64_t loadProgressCount;
// Steps since progress was last shown (0 to 4); each load starts it at 0.
extern int32_t loadProgressPhase;

// One progress step of the current load; every fifth shows the progress: the script's
// loadProgress(fraction) and the 2D layer, while engine.loadProgressive is on. The load's
// last step shows once the load has completed (the fraction is then 1), and no step is
// counted past the total.
void updateLoadProgress();
// The 2D pass's state the progress draws the 2D layer with, the frame's own; it outlives
// every load. Without one the progress shows only through loadProgress.
void setLoadProgressLayer(Layer2dState& layer);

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
