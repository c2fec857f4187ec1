#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Path.h"

class BinaryWriter;
class Level;
struct SceneNode;

// Writes the Level as a version-2 level file, beside the target first and then moved over
// it once on the disk (platform::FileReplacement); false (with a main-log line) on failure,
// with why in `reason` when given ("no space left on device"). With texturesAsFiles, textures
// and lightmaps are stored as references to their files (a picture that came stored in a level
// file gets a file of its own beside the new one), else with their pixels (a picture a level
// file cannot store stays a reference).
bool saveLevel(Level& level, Path path, bool texturesAsFiles, std::string* reason = nullptr);

// The steps of saveLevel.

// A picture file a save wrote beside the level for a picture that came stored in a level
// file, and what its entry (the index-th of the Level's lightmaps or textures) was before it
// referred to it.
struct WrittenPicture {
    bool lightmap = false;
    std::size_t index = 0;
    std::string file;
    bool fileReference = false;
    std::string filePath;
    std::string relativePath;
    int pixelOffset = -1;
};

// Prepares the texture and lightmap entries for writing: the fileReference byte as the
// switch asks, relative paths of references (from `path`, the new file), pixels in
// memory for entries written with them; and flag 0x1 of every polymesh from `visible`.
// With keepReferences, a picture stored in a level file is written as a TGA file beside the
// new one, under a name no file had, and its entry refers to it (listed in `written`).
// Without, a picture a level file cannot store (a side above 2048) is kept as a reference to
// its file. False with a main-log line, and why in `reason` when given, when a picture can be
// neither stored nor referred to.
bool prepareTexturesForSave(Level& level, bool keepReferences, const Path& path, std::vector<WrittenPicture>& written,
                            std::string* reason = nullptr);
// Removes the picture files a failed save wrote and turns their entries back.
void takeBackPictures(Level& level, const std::vector<WrittenPicture>& written);

// The nodes of kinds polymesh, light and null below a node, at every depth.
int32_t countSceneNodes(const SceneNode* node);

// 4 per entry plus the sizes of the records of the Level's lists.
int64_t textureBlockSize(const Level& level);
int64_t materialBlockSize(const Level& level);
int64_t lightmapBlockSize(const Level& level);

// Writes the offset entries of the written nodes below `node`, depth first, starting at
// `offset`; returns the offset after their records.
int64_t writeObjectOffsets(const SceneNode* node, BinaryWriter& out, int64_t offset);
// Stamps each node's depth into its object and writes the records of polymeshes, lights
// and nulls, depth first; false when a record cannot be written.
bool writeSceneObjects(const SceneNode* node, BinaryWriter& out, int depth);
