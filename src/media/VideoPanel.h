#pragma once

#include <map>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

class Level;
class ScriptVariable;
class VideoSource;

// A screen-space rectangle showing up to four video sources. Heap-allocated and never
// moved: its table binds its fields.
struct VideoPanel {
    std::map<std::string, VideoSource*> videoSources;
    std::map<std::string, int> pictures;
    std::map<std::string, int> shaders;
    std::vector<std::string> slots;
    std::vector<bool> autoplay;
    std::vector<float> frames;
    std::vector<float> rates;
    std::vector<Vector4> shaderParameters;
    int shader = -1;
    bool visible = true;  // left open by the panel's own design; a new panel is shown
    std::string name;
    Vector3 pos;
    Vector2 scale{1.0f, 1.0f};
    Vector3 rot;
    Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    bool percent = true;
    ScriptVariable* table = nullptr;

    void draw();
    bool registerScript(Level& level);

    // Script methods.
    static int load(lua_State* L);
    static int setShader(lua_State* L);
    static int shaderParameter(lua_State* L);
    static int setAutoplay(lua_State* L);
    static int fps(lua_State* L);
    static int frame(lua_State* L);
};
