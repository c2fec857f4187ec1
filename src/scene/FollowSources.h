#pragma once

#include <string>

#include "scene/ObjectLink.h"

// The objects whose position, rotation and scale a record takes every frame, each named with
// its kind as a level file names it and linked once every record of the load is made (null:
// none, or not linked).
struct FollowSources {
    std::string posSourceName;
    int posSourceKind = 0;
    std::string rotSourceName;
    int rotSourceKind = 0;
    std::string scaleSourceName;
    int scaleSourceKind = 0;
    ObjectLink posSource;
    ObjectLink rotSource;
    ObjectLink scaleSource;

    // Another record's names and links.
    void copySourcesFrom(const FollowSources& other) {
        posSourceName = other.posSourceName;
        posSourceKind = other.posSourceKind;
        rotSourceName = other.rotSourceName;
        rotSourceKind = other.rotSourceKind;
        scaleSourceName = other.scaleSourceName;
        scaleSourceKind = other.scaleSourceKind;
        posSource = other.posSource;
        rotSource = other.rotSource;
        scaleSource = other.scaleSource;
    }
};
