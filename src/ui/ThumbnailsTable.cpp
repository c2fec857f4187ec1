// The methods of a thumbnails panel's script table: each checks its arguments, finds its
// panel through the table's name in the current Level and calls it. A name that names no
// thumbnails panel there reaches nothing and adds no map entry.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "script/Script.h"
#include "ui/Thumbnails.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

Thumbnails* panelOf(const ScriptVariable& table) {
    const ScriptVariable* name = table.findChild("name");
    if (!name || !name->isString() || !currentLevel || !currentLevel->thumbnailsMap.contains(name->stringValue))
        return nullptr;
    return currentLevel->thumbnailsMap.get(name->stringValue);
}

// The messages of one method: wrong count, and a wrong table or argument.
struct Messages {
    const char* count;
    const char* arguments;
};

// The panel a method with `count` arguments (the table included) acts on, or null after
// reporting; args[1] must be a text when `fileArgument` is set, args[2] a number when the
// count is 3.
Thumbnails* checked(const std::vector<ScriptVariable>& args, size_t count, bool fileArgument, Messages messages) {
    if (args.size() != count) {
        report(messages.count);
        return nullptr;
    }
    if (!args[0].isTable() || (fileArgument && !args[1].isString()) || (count == 3 && !args[2].isNumber())) {
        report(messages.arguments);
        return nullptr;
    }
    return panelOf(args[0]);
}

int pushFiles(lua_State* L, const std::vector<std::string>& files) { return pushStringList(L, files, 1) ? 1 : 0; }

// thumbPos and thumbScale: a picture never added reads as one not built yet, (0, 0). The
// table is pushed after the arguments are gone (see ScriptResults.h).
int pushEntryVector(lua_State* L, Messages messages, Vector2 ThumbEntry::*field) {
    Vector2 v;
    {
        const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
        Thumbnails* panel = checked(args, 2, true, messages);
        if (!panel) return 0;
        if (const ThumbEntry* entry = panel->entryFor(args[1].stringValue)) v = entry->*field;
    }
    pushNumberTable(L, {{"x", v.x}, {"y", v.y}});
    return 1;
}

}  // namespace

int Thumbnails::add(lua_State* L) {
    const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (Thumbnails* panel =
            checked(args, 2, true, {"Thumbnail Add Error: Bad arguments", "thumbnail add error: bad arguments"})) {
        panel->addFile(args[1].stringValue);
        panel->changed = true;
    }
    return 0;
}

int Thumbnails::clear(lua_State* L) {
    const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (Thumbnails* panel =
            checked(args, 1, false, {"thumbnail clear Error: Bad arguments", "thumbnail clear error: bad arguments"}))
        panel->clearSet();
    return 0;
}

int Thumbnails::currentlyVisible(lua_State* L) {
    std::vector<std::string> files;
    {
        const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
        Thumbnails* panel =
            checked(args, 1, false, {"thumbnail clear Error: Bad arguments", "thumbnail clear error: bad arguments"});
        if (!panel) return 0;
        files = panel->filesOf(panel->onScreen);
    }
    return pushFiles(L, files);
}

int Thumbnails::getVisibleSet(lua_State* L) {
    std::vector<std::string> files;
    {
        const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
        Thumbnails* panel = checked(
            args, 1, false,
            {"thumbnail getvisibleset Error: Bad arguments", "thumbnail getvisibleset error: bad arguments"});
        if (!panel) return 0;
        files = panel->filesOf(panel->visibleSet);
    }
    return pushFiles(L, files);
}

int Thumbnails::storeVisibleSet(lua_State* L) {
    const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (Thumbnails* panel = checked(
            args, 1, false, {"thumbnail visibleset Error: Bad arguments", "thumbnail visibleset error: bad arguments"}))
        panel->storeSet();
    return 0;
}

int Thumbnails::restoreVisibleSet(lua_State* L) {
    const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (Thumbnails* panel = checked(
            args, 1, false,
            {"thumbnail restorevisibleset Error: Bad arguments", "thumbnail restorevisibleset error: bad arguments"}))
        panel->restoreSet();
    return 0;
}

int Thumbnails::thumbPos(lua_State* L) {
    return pushEntryVector(L, {"Thumbnail thumbpos Error: Bad arguments", "Thumbnail thumbpos error: bad arguments"},
                           &ThumbEntry::pos);
}

int Thumbnails::thumbScale(lua_State* L) {
    return pushEntryVector(
        L, {"Thumbnail thumbscale Error: Bad arguments", "Thumbnail thumbscale error: bad arguments"},
        &ThumbEntry::size);
}

int Thumbnails::isThumbVisible(lua_State* L) {
    bool shown;
    {
        const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
        Thumbnails* panel = checked(args, 2, true,
                                    {"IsThumbVisible Error: Bad arguments, should be accessed as a class",
                                     "Thumbnail thumbvisible error: bad arguments"});
        if (!panel) return 0;
        shown = panel->isVisible(args[1].stringValue);
    }
    pushBoolean(L, shown);
    return 1;
}

int Thumbnails::rotate(lua_State* L) {
    const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (Thumbnails* panel = checked(args, 3, true,
                                    {"Thumbnail rotate Error: Bad arguments", "Thumbnail rotate error: bad arguments"}))
        panel->rotateFile(args[1].stringValue, static_cast<float>(args[2].value.number));
    return 0;
}
