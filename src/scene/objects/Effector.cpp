/*
 * Lets an animation channel name reach the effector's own pos, rot or scale.
 */
#include "scene/objects/Effector.h"

float* Effector::animationChannel(const std::string& channel) {
    return transformChannel(pos, rot, scale, channel);
}
