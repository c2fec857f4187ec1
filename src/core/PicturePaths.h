#pragma once

#include <string>
#include <vector>

// Where the pictures that a level file names are: the relative path written beside each
// reference, and the places a reader tries when the stored path is missing. Text only: no
// file is looked at here.

// `text` with '/' separators, without "." parts or empty ones (but the leading empty part of
// a path from the root), each ".." taking away the part before it ("/.." stays "/").
std::string normalPath(const std::string& text);

// True for a path from a root: a leading separator or a drive ("C:").
bool isRootedPath(const std::string& text);

// The picture's path relative to the folder of the level file, both given as absolute paths,
// with '\' separators and "..\" steps: makeRelativePath of their normal forms. A picture on
// another drive keeps its own path.
std::string pictureRelativeToLevel(const std::string& picture, const std::string& level);

// The paths to try, in order, for a picture whose stored path is missing, from its stored
// relative path, the level file's path (relative to the working directory, or absolute) and
// the working directory; each path is relative to the working directory unless it is rooted:
//  1. the relative path taken from the level file's folder;
//  2. the older rules: a path with separators found by the level file's place below the
//     working directory, a bare file name (`bareByFolderName`, lightmaps) in the folder
//     named as the level file's folder is;
//  3. below the level file's folder by the relative path's last parts, the longest first:
//     a file written before relative paths were worked out from absolute ones stores an
//     absolute path, whose picture has moved with the level.
// A rooted relative path takes only the third. No path comes twice; none without a text, and
// none the file system cannot take (longer than it takes from the root, or with a part longer
// than a name), which names nothing: so a relative path of any length gives at most as many
// paths as the file system takes parts.
std::vector<std::string> similarPicturePaths(const std::string& relativePath, const std::string& levelPath,
                                             const std::string& workingDirectory, bool bareByFolderName);
