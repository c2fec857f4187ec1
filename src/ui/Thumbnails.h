#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/Vector2.h"
#include "core/Vector3.h"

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

// One thumbnail inside the window at the last grid build.
struct ThumbCell {
    int entry = 0;
    Vector2 pos;
    Vector2 size;
    float turn = 0.0f;  // the rotation brought into -180 to 180
};

// A picture browser: the pictures a script adds, laid out in a grid of thumbnails.
// Heap-allocated and never moved: its table binds its fields.
struct Thumbnails {
    // The sets hold indices into `entries`, which grows, so they never hold pointers.
    std::vector<int> visibleSet;
    std::vector<int> storedSet;
    std::vector<int> onScreen;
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
    std::vector<ThumbCell> cells;  // the thumbnails `drawGrid` emits
    bool cellsApart = false;       // no two of them overlap, so their order shows nowhere

    Thumbnails() = default;
    ~Thumbnails();
    Thumbnails(const Thumbnails&) = delete;
    Thumbnails& operator=(const Thumbnails&) = delete;

    // Shows a picture (again); a new file must exist. False for an empty or missing name.
    bool addFile(const std::string& file);
    void clearSet();
    void storeSet() { storedSet = visibleSet; }
    void restoreSet();
    // The picture of that file, or null; never adds an entry.
    ThumbEntry* entryFor(const std::string& file);
    bool isVisible(const std::string& file) const;
    void rotateFile(const std::string& file, float angle);
    // The file names of a set, in order.
    std::vector<std::string> filesOf(const std::vector<int>& set) const;

    // Marks the grid for a rebuild when pos, scale or thumbnailSize moved since the last.
    void detectChange();
    // Lays the grid out for a window of that size: each picture's pos and size, the cells
    // inside the window (`onScreen`, `cells`, `cellsApart`) and `picsPerRow`; the pictures
    // whose cells touch the window for the first time load their textures.
    void layoutGrid(int windowWidth, int windowHeight);
    static bool loadThumbTexture(ThumbEntry& entry, const std::string& file);
    // Emits the laid-out cells; called while the display list is compiled.
    void drawGrid() const;
    void draw();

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
