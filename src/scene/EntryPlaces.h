#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/TextureImage.h"

// What a delete of a Level's texture or lightmap needs to know without a walk of the Level:
// the entry an index names keeps its place when it is taken out (TextureImage::removed), so
// that no other index moves; the holders that name each place (the material slots of a
// texture, the polymeshes of a lightmap) are listed under it as they take and leave it; and
// the first entry of a script name is found by its name.
class EntryPlaces {
public:
    // The first entry of `list` of that script name that is not taken out, -1 when there is
    // none. An entry is indexed when it is first looked for: names are given as the entries
    // are made, before any delete may look for them.
    int firstNamed(const std::vector<TextureImage>& list, const std::string& name);
    // The entry at `place`, whose name is `name`, is taken out.
    void takeOut(int place, const std::string& name);

    // `holder` names `place` once more (`change` 1) or once less (-1).
    void name(int place, void* holder, int change);
    // The holders that name `place`, which forgets them.
    std::vector<void*> takeHolders(int place);

    // Everything forgotten: the list's places are closed up, and the holders noted again.
    void clear();

    // Places taken out and not yet closed up.
    std::size_t holes = 0;

private:
    std::unordered_map<std::string, std::set<int>> byName_;
    std::size_t indexed_ = 0;  // the entries before it are in byName_
    std::unordered_map<int, std::unordered_map<void*, int>> holders_;
};
