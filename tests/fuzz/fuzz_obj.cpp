// The OBJ line reader: every line of the input classified and read into the shared lists,
// faces into one vertex list (fans of triangles), as the mesh import reads a file.
#include <cstdint>
#include <string_view>
#include <vector>

#include "levelfile/ObjReader.h"
#include "scene/PolyMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    ObjLists lists;
    std::vector<Vertex> vertices;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const ObjLine kind = objLineKind(line);
        if (kind == ObjLine::Object) {
            objObjectName(line);
        } else if (kind == ObjLine::Face) {
            const size_t before = vertices.size();
            const ObjFace face = readObjFace(line, lists, vertices);
            // A face is added whole, as whole triangles, or not at all.
            const size_t added = vertices.size() - before;
            if (face == ObjFace::Read ? added < 3 || added % 3 != 0 : added != 0) __builtin_trap();
        } else if (kind != ObjLine::Skipped) {
            const size_t before = lists.positions.size() + lists.normals.size() + lists.texCoords.size();
            const bool read = readObjData(kind, line, lists);
            if (lists.positions.size() + lists.normals.size() + lists.texCoords.size() != before + (read ? 1 : 0))
                __builtin_trap();
        }
    }
    return 0;
}
