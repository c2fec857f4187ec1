#pragma once

#include <string>

#include "core/Path.h"
#include "scene/ObjectKind.h"

class Level;

// The work on a Level that rooms above the scene model do, for the scene's own callers (the
// level table, a copy, a Level's release). The rooms that do the work fill their entries at
// start-up; an entry left empty means that work is not linked in (the scene's own tests).
struct LevelWork {
    // levelfile/: appends a level file's contents; false on failure, with its reason in
    // `reason` when given.
    bool (*load)(Level& level, Path path, std::string* reason) = nullptr;
    // levelfile/: writes the Level as a level file; false on failure.
    bool (*save)(Level& level, Path path, bool texturesAsFiles) = nullptr;
    // kinds/: creates an object of the kind the keyword names (see addObject).
    ObjectRef (*add)(Level& level, const std::string& name, const std::string& type) = nullptr;
    // kinds/: deletes the object of that name (see deleteObject).
    bool (*deleteObject)(Level& level, const std::string& name) = nullptr;
    // kinds/: from the Level's destructor, before the scene frees its own kinds' records: its
    // tables, GL objects and waiting pixels, and the records of the kinds above the scene.
    void (*release)(Level& level) = nullptr;
};

LevelWork& levelWork();
