/*
 * Finds the transform float that an animation channel name selects.
 */
#include "scene/objects/Bone.h"

float* Bone::animationChannel(const std::string& channel) { return transformChannel(pos, rot, scale, channel); }
