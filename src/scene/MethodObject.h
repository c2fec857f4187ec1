#pragma once

#include <string_view>

#include "scene/Level.h"
#include "script/ScriptArgs.h"

// A method's object: the one its table's name entry names in the current Level's `map`,
// whatever Level or kind the table was built for. The object a table was built for stands in
// for the look-up while the table belongs to the current Level and its name entry is the one
// it was built with (ScriptArgs::identified). `named` is false when the entry is not a
// non-empty text; `name` is the entry's text where it was read (empty where the note served).
template <typename T>
struct MethodObject {
    T* object;
    bool named;
    std::string_view name;
};

template <typename T>
MethodObject<T> methodObject(ScriptArgs& args, NameMap<T> Level::*map) {
    if (currentLevel)
        if (T* object = args.identified<T>(1, currentLevel)) return {object, true, {}};
    std::string_view name;
    if (args.nameEntry(name) != ScriptArgs::NameEntry::Text) return {nullptr, false, name};
    return {currentLevel ? (currentLevel->*map).find(name) : nullptr, !name.empty(), name};
}
