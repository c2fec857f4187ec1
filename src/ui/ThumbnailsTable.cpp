// The methods of a thumbnails panel's script table: each checks its arguments, finds its
// panel through the table's name in the current Level and calls it. A name that names no
// thumbnails panel there reaches nothing and adds no map entry.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/MethodObject.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "ui/Thumbnails.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

Thumbnails* panelOf(ScriptArgs& args) { return methodObject(args, &Level::thumbnailsMap).object; }

// The messages of one method: wrong count, and a wrong table or argument.
struct Messages {
    const char* count;
    const char* arguments;
};

// The panel a method with `count` arguments (the table included) acts on, or null after
// reporting; argument 2 must be a text when `fileArgument` is set, argument 3 a number when
// the count is 3.
Thumbnails* checked(ScriptArgs& args, int count, bool fileArgument, Messages messages) {
    if (args.count() != count) {
        report(messages.count);
        return nullptr;
    }
    if (!args[1].isTable() || (fileArgument && !args[2].isString()) || (count == 3 && !args[3].isNumber())) {
        report(messages.arguments);
        return nullptr;
    }
    return panelOf(args);
}

// The file argument of a method (argument 2).
std::string fileOf(ScriptArgs& args) { return std::string(args[2].text()); }

int pushFiles(lua_State* L, const std::vector<std::string>& files) { return pushStringList(L, files, 1) ? 1 : 0; }

// thumbPos and thumbScale: a picture never added reads as one not built yet, (0, 0). The
// table is pushed after the arguments are gone (see ScriptResults.h).
int pushEntryVector(lua_State* L, Messages messages, Vector2 ThumbEntry::*field) {
    Vector2 v;
    {
        ScriptArgs args(L);
        Thumbnails* panel = checked(args, 2, true, messages);
        if (!panel) return 0;
        if (const ThumbEntry* entry = panel->entryFor(fileOf(args))) v = entry->*field;
    }
    pushNumberTable(L, {{"x", v.x}, {"y", v.y}});
    return 1;
}

}  // namespace

int Thumbnails::add(lua_State* L) {
    ScriptArgs args(L);
    if (Thumbnails* panel =
            checked(args, 2, true, {"Thumbnail Add Error: Bad arguments", "thumbnail add error: bad arguments"})) {
        panel->addFile(fileOf(args));
        panel->changed = true;
    }
    return 0;
}

int Thumbnails::clear(lua_State* L) {
    ScriptArgs args(L);
    if (Thumbnails* panel =
            checked(args, 1, false, {"thumbnail clear Error: Bad arguments", "thumbnail clear error: bad arguments"}))
        panel->clearSet();
    return 0;
}

int Thumbnails::currentlyVisible(lua_State* L) {
    std::vector<std::string> files;
    {
        ScriptArgs args(L);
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
        ScriptArgs args(L);
        Thumbnails* panel = checked(
            args, 1, false,
            {"thumbnail getvisibleset Error: Bad arguments", "thumbnail getvisibleset error: bad arguments"});
        if (!panel) return 0;
        files = panel->filesOf(panel->visibleSet);
    }
    return pushFiles(L, files);
}

int Thumbnails::storeVisibleSet(lua_State* L) {
    ScriptArgs args(L);
    if (Thumbnails* panel = checked(
            args, 1, false, {"thumbnail visibleset Error: Bad arguments", "thumbnail visibleset error: bad arguments"}))
        panel->storeSet();
    return 0;
}

int Thumbnails::restoreVisibleSet(lua_State* L) {
    ScriptArgs args(L);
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
        ScriptArgs args(L);
        Thumbnails* panel = checked(args, 2, true,
                                    {"IsThumbVisible Error: Bad arguments, should be accessed as a class",
                                     "Thumbnail thumbvisible error: bad arguments"});
        if (!panel) return 0;
        shown = panel->isVisible(fileOf(args));
    }
    pushBoolean(L, shown);
    return 1;
}

int Thumbnails::rotate(lua_State* L) {
    ScriptArgs args(L);
    if (Thumbnails* panel = checked(args, 3, true,
                                    {"Thumbnail rotate Error: Bad arguments", "Thumbnail rotate error: bad arguments"}))
        panel->rotateFile(fileOf(args), static_cast<float>(args[3].number()));
    return 0;
}
