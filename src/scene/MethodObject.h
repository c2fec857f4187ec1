#pragma once

#include <string_view>

#include "scene/Level.h"
#include "script/ScriptArgs.h"

// A method's object of the current Level: the one its self table was built for, else the
// one the table's name names in `map`. `named` is false when the table gives no name (and
// so names no object).
template <typename T>
struct MethodObject {
    T* object;
    bool named;
};

template <typename T>
MethodObject<T> methodObject(ScriptArgs& args, NameMap<T> Level::*map) {
    if (currentLevel)
        if (T* object = args.identified<T>(1, currentLevel)) return {object, true};
    const std::string_view name = args.name();
    return {currentLevel ? (currentLevel->*map).find(name) : nullptr, !name.empty()};
}
