/*
 * Hands out the one shared CursorWork, created on first use.
 */
#include "input/CursorWork.h"

CursorWork& cursorWork() {
    static CursorWork work;
    return work;
}
