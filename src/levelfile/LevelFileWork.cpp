/*
 * Binds level loading and saving into the shared LevelWork that levelWork() returns.
 */
#include "levelfile/LevelFileWork.h"

#include "levelfile/LevelLoad.h"
#include "levelfile/LevelSave.h"
#include "scene/LevelWork.h"

void installLevelFileWork() {
    LevelWork& work = levelWork();
    work.load = loadLevel;
    work.save = saveLevel;
}
