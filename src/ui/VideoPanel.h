#pragma once

#include <map>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

class ScriptVariable;
class ShaderManager;
class VideoSource;

// A screen-space rectangle showing up to four video sources at once, one per texture unit,
// optionally mixed by an ARB fragment program. Heap-allocated and never moved: its table
// binds its fields.
struct VideoPanel {
    VideoPanel() = default;
    ~VideoPanel();
    VideoPanel(const VideoPanel&) = delete;
    VideoPanel& operator=(const VideoPanel&) = delete;

    // Sources are keyed by their full text ("file:clip.avi", "camera:1"), pictures too.
    std::map<std::string, VideoSource*> videoSources;
    std::map<std::string, int> pictures;
    std::map<std::string, int> shaders;
    std::vector<std::string> slots;  // script slot n is entry n-1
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

    // Slot and parameter numbers above this are refused: the lists grow to the number given.
    static constexpr int maxSlot = 256;

    // Draws the panel with the current 2D layer projection (origin top-left, y up), its
    // program bound from `manager`.
    void draw(ShaderManager& manager);

    // Puts a source text into slot n (from 1), opening its source on its first use.
    bool loadSlot(int slot, const std::string& source);
    // The program of the text, compiled once into `manager`; the panel draws with the same
    // manager.
    bool setShader(ShaderManager& manager, const std::string& programText);
    Vector4 getShaderParameter(int index);
    bool setShaderParameter(int index, const Vector4& value);
    void setAutoplay(int slot, bool on);
    void setFrame(int slot, float frame);
    float getFrame(int slot);
    void setFps(int slot, float rate);
    float getFps(int slot);

    // The quad in 2D layer pixels: left, top, width and height.
    Vector4 rectangle() const;

    // The script methods load, shader, shaderParameter, autoplay, fps and frame.
    static int scriptLoad(lua_State* L);
    static int scriptShader(lua_State* L);
    static int scriptShaderParameter(lua_State* L);
    static int scriptAutoplay(lua_State* L);
    static int scriptFps(lua_State* L);
    static int scriptFrame(lua_State* L);

private:
    // The open source a slot names, or null.
    VideoSource* sourceOf(int slot);
    bool openSource(const std::string& text, bool camera);
    // The file of a source no slot names any more is let go of (VideoSource::closeFile).
    void releaseUnnamed(const std::string& text);
    // Grows `slots` and one per-slot list to n entries; false for a slot below 1.
    template <typename T>
    bool growTo(int slot, std::vector<T>& list, T filler);
};

// The manager the script method shader compiles into, the one the 2D layer draws the panels
// with; it outlives the script state. Without one the method does nothing.
void setVideoPanelShaders(ShaderManager& manager);
