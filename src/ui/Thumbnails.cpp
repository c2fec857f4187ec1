/*
 * Lays pictures out as a scrolling grid of thumbnails and draws them through an OpenGL display
 * list. File names map to slots in a growing table of entries, and the sets are lists of slot
 * numbers, so a picture shown twice shares one entry and one texture. Drawing first compares the
 * panel's fields with those of the last build. If anything is marked changed, it places the cells,
 * loads the textures that have come into the window and compiles a new list; otherwise the old
 * list is replayed.
 */
#include "ui/Thumbnails.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "core/EngineSettings.h"
#include "core/ScriptMessages.h"
#include "core/System.h"
#include "render/device/GlEntryPoints.h"
#include "render/images/Textures.h"
#include "render/passes/MaterialState.h"

// Deleting the list needs a live GL context, hence the check before it.
Thumbnails::~Thumbnails() {
    if (displayList != 0 && glContextReady()) glDeleteLists(displayList, 1);
    for (const auto& entry : entries)
        if (entry->textureLoaded) deleteLoadedTexture(entry->texture);
}

bool Thumbnails::addFile(const std::string& file) {
    if (file.empty()) return false;
    // A known file is not looked up on disk again. Its slot is appended even if the set already
    // holds it, so the picture then takes two cells.
    const auto known = entryIndex.find(file);
    if (known != entryIndex.end()) {
        visibleSet.push_back(known->second);
        return true;
    }
    if (!System::get().fileExists(Path(file))) {
        ScriptMessages::instance().add("file " + file + " doesn't exist");
        return false;
    }
    auto entry = std::make_unique<ThumbEntry>();
    entry->file = file;
    // Taken before the push, this is the slot the new entry lands in. It stays valid because no
    // method here removes entries.
    const int index = static_cast<int>(entries.size());
    entries.push_back(std::move(entry));
    entryIndex.emplace(file, index);
    visibleSet.push_back(index);
    return true;
}

void Thumbnails::clearSet() {
    visibleSet.clear();
    changed = true;
}

// The stored set is copied, not moved, so it can be restored again.
void Thumbnails::restoreSet() {
    visibleSet = storedSet;
    changed = true;
}

ThumbEntry* Thumbnails::entryFor(const std::string& file) {
    const auto found = entryIndex.find(file);
    return found == entryIndex.end() ? nullptr : entries[static_cast<size_t>(found->second)].get();
}

// Tells whether the file is in the visible set, even if its cell lies outside the window.
bool Thumbnails::isVisible(const std::string& file) const {
    const auto found = entryIndex.find(file);
    if (found == entryIndex.end()) return false;
    for (int index : visibleSet)
        if (index == found->second) return true;
    return false;
}

// The angle replaces the old one rather than adding to it. It sits in the shared entry, so all
// cells of that picture turn; an unknown file is ignored.
void Thumbnails::rotateFile(const std::string& file, float angle) {
    if (ThumbEntry* entry = entryFor(file)) {
        entry->rotation = angle;
        changed = true;
    }
}

std::vector<std::string> Thumbnails::filesOf(const std::vector<int>& set) const {
    std::vector<std::string> files;
    files.reserve(set.size());
    for (int index : set) files.push_back(entries[static_cast<size_t>(index)]->file);
    return files;
}

// Position, scale and thumbnail size are plain fields that can be written without a call, so a
// move is noticed by comparing them with the values last seen.
void Thumbnails::detectChange() {
    if (pos.x != builtPos.x || pos.y != builtPos.y || pos.z != builtPos.z || scale.x != builtScale.x ||
        scale.y != builtScale.y || thumbnailSize != builtThumbnailSize) {
        builtPos = pos;
        builtScale = scale;
        builtThumbnailSize = thumbnailSize;
        changed = true;
    }
}

namespace {

// Brings an angle into -180 to 180: 270 becomes -90, -270 becomes 90 and 450 becomes 90. Both 180
// and -180 stay as they are.
float turnOf(float rotation) {
    float turn = std::fmod(rotation, 360.0f);
    if (turn > 180) turn -= 360;
    if (turn < -180) turn += 360;
    return turn;
}

}  // namespace

// Places the visible set row by row, going down from pos. With a width of 500 and thumbnails of
// 64, the step is 84, so five columns fit, each cell is 100 wide and the margin is 18.
void Thumbnails::layoutGrid(int windowWidth, int windowHeight) {
    onScreen.clear();
    cells.clear();
    const float ts = thumbnailSize;
    const float rowStep = ts + 20;
    const float columns = rowStep > 0 ? std::floor(scale.x / rowStep) : 0.0f;
    float lastColumn = 0;
    float cellWidth = 0;
    float margin = 0;
    if (columns >= 1 && std::isfinite(columns)) {
        lastColumn = columns - 1;
        cellWidth = scale.x / columns;
        margin = (cellWidth - ts) * 0.5f;
        // Holds the index of the last column, not the number of columns: 4 in a grid of five. The
        // comparison keeps the cast from overflowing.
        picsPerRow = lastColumn < static_cast<float>(INT_MAX) ? static_cast<int>(lastColumn) : INT_MAX;
    } else {
        // Narrower than one column (or no width): one column, no margin, no division.
        picsPerRow = 0;
    }

    const float ww = static_cast<float>(windowWidth);
    const float wh = static_cast<float>(windowHeight);
    // Whether the cells inside the window lie clear of each other, checked on the values
    // drawn: each row below every earlier one, each cell right of the one before it.
    cellsApart = ts > 0;
    // Worked out from the final coordinates, because at a large pos float rounding can push
    // neighbours onto each other. `aboveRow` is the lowest bottom edge of the finished rows,
    // `rowBottom` that of the current row and `rowRight` the end of the last cell.
    constexpr float far = std::numeric_limits<float>::infinity();
    float row = -1, aboveRow = far, rowBottom = far, rowRight = -far;
    float c = 0;
    float r = 0;
    for (int index : visibleSet) {
        ThumbEntry& entry = *entries[static_cast<size_t>(index)];
        const float x = pos.x + c * cellWidth + margin;
        const float y = pos.y - r * rowStep;
        const float turn = turnOf(entry.rotation);
        // Pictures are shown 4 to 3, so a quarter turn swaps the sides: 64 by 48 becomes 48 by 64.
        // Other angles keep the upright shape.
        const bool quarter = turn == 90 || turn == -90;
        const float w = quarter ? 0.75f * ts : ts;
        const float h = quarter ? ts : 0.75f * ts;
        // For a picture shown twice the entry keeps its last place; the cells below keep both.
        entry.pos = Vector2(x, y);
        entry.size = Vector2(w, h);
        // The window runs from y 0 down to minus its height. A cell counts if its top is above the
        // window's bottom, its bottom below the window's top and its left edge before the right
        // side.
        if (x < ww && y > -wh && y - h < 0) {
            if (!entry.textureLoaded) {
                loadThumbTexture(entry, entry.file);
                // Set even when loading failed, so a bad file is tried and reported once instead
                // of on each rebuild.
                entry.textureLoaded = true;
            }
            onScreen.push_back(index);
            cells.push_back({index, entry.pos, entry.size, turn});
            if (r != row) {
                row = r;
                aboveRow = std::min(aboveRow, rowBottom);
                rowBottom = far;
                rowRight = -far;
            }
            if (!(y <= aboveRow && x >= rowRight)) cellsApart = false;
            rowBottom = std::min(rowBottom, y - h);
            rowRight = x + w;
        }
        c += 1;
        // `c` and `r` are the next cell's column and row; past the last column the next row
        // begins.
        if (c > lastColumn) {
            c = 0;
            r += 1;
        }
    }
}

bool Thumbnails::loadThumbTexture(ThumbEntry& entry, const std::string& file) {
    const int texture = loadTexture(Path(file));
    // On failure the entry's texture is left alone, and the reason is read from the image data
    // kept under -1.
    if (texture == -1) {
        ScriptMessages::instance().add("Error loading file '" + file + "', " + imageDataOf(-1).error);
        return false;
    }
    entry.texture = texture;
    return true;
}

void Thumbnails::drawGrid() const {
    // The entry point may be absent, so it is tested first. Units 1 to 8, as far as they exist,
    // stop texturing, and unit 0 is made active again because the calls below act on the active
    // unit.
    if (qz_glActiveTextureARB) {
        const int units = textureUnitCount();
        for (int unit = 1; unit <= 8 && unit < units; ++unit) {
            glActiveTextureARB(GL_TEXTURE0_ARB + unit);
            glDisable(GL_TEXTURE_2D);
        }
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    // Texture coordinates of the corners top-left, top-right, bottom-right, bottom-left;
    // t = 0 is the picture's top row.
    static const float upright[4][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}};
    // Top-left shows the picture's bottom-left and top-right its top-left, so the picture's top
    // edge runs down the right side: a clockwise turn.
    static const float quarterRight[4][2] = {{0, -1}, {0, 0}, {1, 0}, {1, -1}};
    static const float quarterLeft[4][2] = {{1, 0}, {1, -1}, {0, -1}, {0, 0}};
    static const float half[4][2] = {{1, -1}, {0, -1}, {0, 0}, {1, 0}};
    const float z = pos.z;
    const auto textureOf = [&](const ThumbCell& cell) { return entries[static_cast<size_t>(cell.entry)]->texture; };
    // Cells that cannot cover each other are drawn a picture at a time, each picture bound
    // once for all its cells; otherwise in their order, the later on top.
    std::vector<const ThumbCell*> order;
    order.reserve(cells.size());
    for (const ThumbCell& cell : cells) order.push_back(&cell);
    // The stable sort keeps cells of one texture in their grid order.
    if (cellsApart)
        std::stable_sort(order.begin(), order.end(),
                         [&](const ThumbCell* a, const ThumbCell* b) { return textureOf(*a) < textureOf(*b); });
    for (std::size_t k = 0; k < order.size(); ++k) {
        const ThumbCell& cell = *order[k];
        // A texture cannot be bound between glBegin and glEnd, so a batch opens and closes where
        // the texture changes. Textures 3, 3, 5 give one batch of two quads and one of a single
        // quad.
        const bool first = k == 0 || textureOf(*order[k - 1]) != textureOf(cell);
        if (first) {
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureOf(cell)));
            glBegin(GL_QUADS);
        }
        // An angle that is not a quarter or half turn, such as 45, is drawn upright.
        const float(*tex)[2] = cell.turn == 90                        ? quarterRight
                               : cell.turn == -90                     ? quarterLeft
                               : cell.turn == 180 || cell.turn == -180 ? half
                                                                       : upright;
        const float x = cell.pos.x, y = cell.pos.y, w = cell.size.x, h = cell.size.y;
        const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y - h}, {x, y - h}};
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(tex[i][0], tex[i][1]);
            glVertex3f(corners[i][0], corners[i][1], z);
        }
        if (k + 1 == order.size() || textureOf(*order[k + 1]) != textureOf(cell)) glEnd();
    }
}

void Thumbnails::draw() {
    // A hidden panel returns before the change check, so a pending rebuild waits until it is
    // shown.
    if (!visible) return;
    detectChange();
    if (changed) {
        // Textures are made before the list is compiled: a texture upload recorded into
        // the list would run again on every call.
        layoutGrid(engineSettings ? engineSettings->width : 1024, engineSettings ? engineSettings->height : 768);
        // The list name is made once, and compiling into it again replaces its contents.
        // GL_COMPILE records without drawing, so the call at the end draws new and old lists
        // alike.
        if (displayList == 0) displayList = glGenLists(1);
        glNewList(displayList, GL_COMPILE);
        drawGrid();
        glEndList();
        changed = false;
    }
    glCallList(displayList);
}
