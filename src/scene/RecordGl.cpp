/*
 * Provides the one shared table of release hooks, created on first use.
 */
#include "scene/RecordGl.h"

RecordGl& recordGl() {
    static RecordGl gl;
    return gl;
}
