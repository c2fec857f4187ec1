/*
 * Stores three functions of kinds/ in levelWork(), whose type comes from scene/.
 */
#include "kinds/KindsWork.h"

#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "scene/LevelWork.h"

void installKindsWork() {
    LevelWork& work = levelWork();
    work.add = addObject;
    work.deleteObject = deleteObject;
    work.release = releaseLevel;
}
