#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/Vector2.h"
#include "core/Vector3.h"

class Level;
class ScriptVariable;

// One picture of a thumbnails panel, shared by every set that shows it.
struct ThumbEntry {
    Vector2 pos;
    Vector2 size;
    float rotation = 0.0f;
    int texture = 0;
    std::string file;
    bool textureLoaded = false;
};

// A picture browser: the pictures a script adds, laid out in a grid of thumbnails.
// Heap-allocated and never moved: its table binds its fields.
struct Thumbnails {
    std::vector<ThumbEntry*> visibleSet;  // into `entries`
    std::vector<ThumbEntry*> storedSet;
    std::vector<ThumbEntry*> onScreen;
    std::vector<std::unique_ptr<ThumbEntry>> entries;
    std::map<std::string, int> entryIndex;
    bool changed = true;
    Vector3 builtPos;
    Vector2 builtScale;
    float builtThumbnailSize = 0.0f;
    bool mouseover = false;
    std::string mouseoverThumbnail;
    std::string name;
    bool visible = true;
    Vector3 pos;
    Vector2 scale{500.0f, 500.0f};
    Vector3 rot;
    float thumbnailSize = 64.0f;
    int picsPerRow = 0;
    unsigned int displayList = 0;
    ScriptVariable* table = nullptr;

    void draw();
    bool registerScript(Level& level);

    // Script methods.
    static int storeVisibleSet(lua_State* L);
    static int restoreVisibleSet(lua_State* L);
    static int clear(lua_State* L);
    static int currentlyVisible(lua_State* L);
    static int getVisibleSet(lua_State* L);
    static int isThumbVisible(lua_State* L);
    static int add(lua_State* L);
    static int thumbPos(lua_State* L);
    static int thumbScale(lua_State* L);
    static int rotate(lua_State* L);
};
