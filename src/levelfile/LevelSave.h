#pragma once

#include <cstdint>
#include <string>

#include "core/Path.h"

class BinaryWriter;
class Level;
struct SceneNode;

// Writes the Level as a version-2 level file, beside the target first and then moved over
// it once on the disk (platform::FileReplacement); false (with a main-log line) on failure,
// with its cause in `reason` when given ("no space left on device"). With texturesAsFiles,
// textures and lightmaps are stored as references to their files, else with their pixels.
bool saveLevel(Level& level, Path path, bool texturesAsFiles, std::string* reason = nullptr);

// The steps of saveLevel.

// Prepares the texture and lightmap entries for writing: the fileReference byte as the
// switch asks, relative paths of references (from `path`, the new file), pixels in
// memory for entries written with them; and flag 0x1 of every polymesh from `visible`.
// False with a main-log line when a texture to be stored has no pixels to be had.
bool prepareTexturesForSave(Level& level, bool keepReferences, const Path& path);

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
