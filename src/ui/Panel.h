#pragma once

#include <string>

#include <lua.hpp>

#include "core/Path.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

class Level;
class ScriptVariable;

// An image shown as a textured quad over the scene, with an optional mouseover image.
// Heap-allocated and never moved: its table binds its fields.
struct Panel {
    int imageTexture = 0;
    bool imageLoaded = false;
    int mouseoverTexture = 0;
    bool mouseoverLoaded = false;
    float fadeState = 0.0f;
    bool mouseoverEnabled = true;
    float scissorRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, w, h
    bool scissorOn = false;
    bool imageTextureMade = false;
    bool mouseoverTextureMade = false;
    Path imagePath;
    Path mouseoverPath;
    Vector3 screenBoxPos;
    Vector2 screenBoxSize;
    bool mouseover = false;
    float mouseoverFade = 0.0f;
    bool visible = true;
    bool clickable = true;
    bool center = false;
    float smartCenter = 0.0f;
    bool percent = false;
    bool keepAspectRatio = false;
    Vector2 imageSize;
    std::string name;
    Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3 pos;
    Vector2 scale{1001.0f, 100.0f};
    Vector3 rot;
    Vector2 pivot;
    ScriptVariable* table = nullptr;

    Panel() = default;
    // Releases the panel's texture references.
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    void draw();
    bool registerScript(Level& level);
    bool unregisterScript();

    // Script methods.
    static int load(lua_State* L);
    static int loadMouseover(lua_State* L);
    static int enableMouseover(lua_State* L);
    static int disableMouseover(lua_State* L);
    static int scissor(lua_State* L);
    static int scissorOff(lua_State* L);
};
