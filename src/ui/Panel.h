#pragma once

#include <map>
#include <string>

#include <lua.hpp>

#include "core/Path.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"
#include "ui/PercentBox.h"

class PanelBatch;
class ScriptVariable;

// The textures of panel images, shared by every panel that shows the same file: a GL
// texture name and a use count per path. Paths are ordered by their text alone, so one
// file named as relative and as absolute is one key.
class PanelTextureCache {
public:
    struct PathTextLess {
        bool operator()(const Path& a, const Path& b) const { return a.text < b.text; }
    };
    using Map = std::map<Path, int, PathTextLess>;
    enum Which { Textures, Counts };

    // The value under the key, inserted as 0 when absent.
    static int& get(Which map, const Path& key);
    static bool contains(const Path& key);
    static void erase(Which map, const Path& key);
    static Map::iterator find(const Path& key);
    static Map::iterator end();
    static size_t size();

    // The texture of the key: the cached one with its count raised, or a new one (even
    // -1 for a file that cannot be made) with a count of 1.
    static int take(const Path& key);
    // Drops one use; the last one deletes the texture and the key.
    static void release(const Path& key);
};

// The quad a panel draws, in the 2D layer's coordinates: corners top-left, top-right,
// bottom-right, bottom-left before mirroring, each turned about the pivot point.
struct PanelQuad {
    Vector2 corners[4];
    float z = 0.0f;
};

// An image shown as a textured quad over the scene, with an optional mouseover image.
// Heap-allocated and never moved: its table binds its fields.
struct Panel {
    enum class Image { Main, Mouseover };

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
    // The cache keys the texture references were taken under: a later load changes the
    // paths, and the release must still go to the key that holds the reference.
    Path imageTextureKey;
    Path mouseoverTextureKey;

    Panel() = default;
    // Releases the panel's texture references.
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Reads the image file's header (then the texture libraries) and takes its path and
    // size, releasing the texture of the picture it replaces; false with a message, the
    // panel as it was, when neither has it. No texture is made here.
    bool loadImage(Image kind, const Path& path);
    void turnMouseoverOn();
    void turnMouseoverOff() { mouseoverEnabled = false; }
    void setScissor(float x, float y, float w, float h);
    void clearScissor() { scissorOn = false; }

    // Whether a drawn frame cross-fades the two images.
    bool fades() const { return mouseoverFade != 0 && mouseoverLoaded && mouseoverEnabled; }
    // One drawn frame of the cross-fade toward the image under or away from the mouse.
    void advanceFade(float timeFactor);
    // The quad for a window of that size: placement, aspect, centring, mirroring, pivot
    // and rotation.
    PanelQuad placement(int windowWidth, int windowHeight) const;
    // The scissor rectangle as glScissor takes it.
    ScissorRect scissorBox(int windowWidth, int windowHeight) const;
    // Records the quad's bounding box for the next frame's picking.
    void recordScreenBox(const PanelQuad& quad);

    // Takes the texture references the draw needs, then draws the quad (and the fade
    // overlay) with the state the 2D pass set. Given a batch, a quad without scissor or
    // fade joins it; anything else sends the batch first.
    void draw(PanelBatch* batch = nullptr);

    // Script methods.
    static int load(lua_State* L);
    static int loadMouseover(lua_State* L);
    static int enableMouseover(lua_State* L);
    static int disableMouseover(lua_State* L);
    static int scissor(lua_State* L);
    static int scissorOff(lua_State* L);
};
