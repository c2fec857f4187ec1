#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "levelfile/ObjReader.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

// The whole file, or false when it cannot be opened or read.
bool readWholeFile(const Path& path, std::string& contents) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(platform::resolveForReading(path.relative()).c_str(), "rb"), std::fclose);
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(file.get());
        if (size > 0) contents.reserve(std::size_t(size));
        std::rewind(file.get());
    }
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) contents.append(buffer, n);
    return !std::ferror(file.get());
}

// The face lines before the next object or group line: room for the mesh's vertices is
// made once rather than grown (and copied) as its faces come.
std::size_t facesAhead(std::string_view rest) {
    std::size_t faces = 0;
    while (!rest.empty()) {
        if (rest.size() > 1 && rest[1] == ' ') {
            if (rest[0] == 'f') ++faces;
            if (rest[0] == 'o' || rest[0] == 'g') break;
        }
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return faces;
}

void reserveFaces(PolyMesh& mesh, std::size_t faces) {
    mesh.reserveVertices(int(std::min<std::size_t>(3 * faces, INT_MAX / 3)));
    platform::adviseLargeBlock(mesh.vertices.data(), mesh.vertices.capacity() * sizeof(Vertex));
}

// The polymesh as one triangle list of the vertices added since its object line.
void finish(PolyMesh* mesh) {
    if (!mesh) return;
    mesh->setVertexCount(int(mesh->vertices.size()));
    if (mesh->vertices.empty()) return;
    mesh->vertices.front().primitiveMarker = 3;
    mesh->vertices.back().primitiveMarker = 1;
}

// A face line into the mesh; false when the line cannot be read. A face of fewer than
// three corners is dropped with a message and the import goes on.
bool readFace(std::string_view line, const ObjLists& lists, PolyMesh& mesh) {
    switch (readObjFace(line, lists, mesh.vertices)) {
    case ObjFace::Read: return true;
    case ObjFace::TooFewCorners: ScriptMessages::instance().add("face dropped, incorrect size"); return true;
    case ObjFace::Unreadable: return false;
    }
    return false;
}

}  // namespace

ObjectRef Level::addUnnamedPolymesh() {
    // A name free for nameExists may still be held by a kind only add tests: then the
    // next number is tried.
    for (long n = -1;; ++n) {
        const std::string name = n < 0 ? std::string("unnamed") : "unnamed" + std::to_string(n);
        if (nameExists(name)) continue;
        const ObjectRef added = add(name, "polymesh");
        if (added.kind != ObjectKind::PolyMesh) continue;
        auto* mesh = static_cast<PolyMesh*>(added.object);
        mesh->materialIndex = 0;
        mesh->visible = true;
        ensureDefaultMaterial();
        return added;
    }
}

bool Level::importObj(Path path) {
    std::string contents;
    if (path.kind == 0 && !path.text.empty() && path.text[0] == '/') path.setAbsolute(path.text);
    if (!readWholeFile(path, contents)) return false;

    ScriptMessages& messages = ScriptMessages::instance();
    ObjLists lists;
    PolyMesh* mesh = nullptr;
    std::string_view rest(contents);
    for (int lineNumber = 1; !rest.empty(); ++lineNumber) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Files written on other systems end their lines with "\r\n".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const ObjLine kind = objLineKind(line);
        switch (kind) {
        case ObjLine::Skipped: continue;
        case ObjLine::Object: {
            finish(mesh);
            mesh = nullptr;
            const std::string name(objObjectName(line));
            const ObjectRef added = add(name, "polymesh");
            if (added.kind != ObjectKind::PolyMesh) {
                messages.add("error, coulden't open obj because object '" + name + "' already exists");
                return false;
            }
            mesh = static_cast<PolyMesh*>(added.object);
            reserveFaces(*mesh, facesAhead(rest));
            mesh->materialIndex = 0;
            mesh->visible = true;
            ensureDefaultMaterial();
            continue;
        }
        default: break;
        }
        if (!mesh) {
            mesh = static_cast<PolyMesh*>(addUnnamedPolymesh().object);
            reserveFaces(*mesh, facesAhead(std::string_view(line.data(), std::size_t(contents.data() + contents.size() - line.data()))));
        }
        const bool read = kind == ObjLine::Face ? readFace(line, lists, *mesh) : readObjData(kind, line, lists);
        if (!read) {
            messages.add("unknown .obj file content line " + std::to_string(lineNumber));
            return false;
        }
    }
    finish(mesh);
    return true;
}
