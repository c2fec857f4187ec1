/*
 * Holds the one table of work entries, made on first call.
 */
#include "scene/LevelWork.h"

LevelWork& levelWork() {
    static LevelWork work;
    return work;
}
