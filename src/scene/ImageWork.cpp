/*
 * Holds the one table of image work, made on first call.
 */
#include "scene/ImageWork.h"

ImageWork& imageWork() {
    static ImageWork work;
    return work;
}
