#pragma once

#include <memory>
#include <string>

#include "scene/ObjectKind.h"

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
    std::unique_ptr<ObjectRef> posSource;
    std::unique_ptr<ObjectRef> rotSource;
    std::unique_ptr<ObjectRef> scaleSource;

    // Another record's names and links, each link a copy of its own.
    void copySourcesFrom(const FollowSources& other) {
        posSourceName = other.posSourceName;
        posSourceKind = other.posSourceKind;
        rotSourceName = other.rotSourceName;
        rotSourceKind = other.rotSourceKind;
        scaleSourceName = other.scaleSourceName;
        scaleSourceKind = other.scaleSourceKind;
        posSource = copied(other.posSource);
        rotSource = copied(other.rotSource);
        scaleSource = copied(other.scaleSource);
    }

private:
    static std::unique_ptr<ObjectRef> copied(const std::unique_ptr<ObjectRef>& ref) {
        return ref ? std::make_unique<ObjectRef>(*ref) : nullptr;
    }
};
