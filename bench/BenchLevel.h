#pragma once

// The Level of the level file benchmarks: 200 meshes with 1,000,000 vertices in all and
// eight stored 1024 x 1024 textures, current and listed.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "scene/TextureImage.h"

namespace bench {

constexpr int levelMeshCount = 200;
constexpr int levelVerticesPerMesh = 5000;
constexpr int levelTextureCount = 8;
constexpr int levelTextureSide = 1024;

// The textures point into `pixels`, whose buffers the caller keeps, with `loaded`, made here, as
// their shared flag; releaseBenchLevel detaches them before the Level goes.
inline Level* makeBenchLevel(std::vector<std::vector<unsigned char>>& pixels, std::shared_ptr<bool>& loaded) {
    auto* level = new Level;
    levels.push_back(level);
    currentLevel = level;
    addObject(*level, "stone", "material");
    for (int m = 0; m < levelMeshCount; ++m) {
        auto* mesh = static_cast<PolyMesh*>(addObject(*level, "mesh" + std::to_string(m), "polymesh").object);
        mesh->vertices.resize(levelVerticesPerMesh);
        for (int i = 0; i < levelVerticesPerMesh; ++i) {
            Vertex& v = mesh->vertices[i];
            v.pos = Vector3(float(i), float(m), 1);
            v.normal = Vector3(0, 1, 0);
            v.texCoords[0] = Vector2(float(i) / levelVerticesPerMesh, 0.5f);
            v.primitiveMarker = i == 0 ? 3 : 0;
            v.weightKey = i;
        }
        mesh->vertexCount = levelVerticesPerMesh;
    }
    pixels.assign(levelTextureCount, {});
    loaded = std::make_shared<bool>(true);
    for (int t = 0; t < levelTextureCount; ++t) {
        pixels[t].assign(size_t(levelTextureSide) * levelTextureSide * 4, static_cast<unsigned char>(t));
        TextureImage entry;
        entry.width = entry.height = levelTextureSide;
        entry.bytesPerPixel = 4;
        entry.pixels = pixels[t].data();
        entry.pixelsLoaded = loaded;
        level->textures.push_back(entry);
        ++level->textureCount;
    }
    return level;
}

inline void releaseBenchLevel(Level* level, const std::shared_ptr<bool>& callersFlag = nullptr) {
    for (TextureImage& entry : level->textures)
        if (callersFlag && entry.pixelsLoaded == callersFlag) entry.pixels = nullptr;
    levels.erase(std::remove(levels.begin(), levels.end(), level), levels.end());
    if (currentLevel == level) currentLevel = nullptr;
    releaseLevel(*level);
    delete level;
}

}  // namespace bench
