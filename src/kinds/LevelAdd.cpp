// The keyword table and body of addObject: the one place that makes a record of every kind.
#include "kinds/LevelAdd.h"

#include "core/InstanceCounter.h"
#include "core/ScriptMessages.h"
#include "kinds/ObjectTables.h"
#include "scene/Level.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Box.h"
#include "scene/objects/Circle.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Hair.h"
#include "scene/objects/Instance.h"
#include "scene/objects/Light.h"
#include "scene/objects/Line.h"
#include "scene/objects/Line2d.h"
#include "scene/objects/Null.h"
#include "scene/objects/Particle.h"
#include "scene/objects/Point.h"
#include "scene/objects/Sphere.h"
#include "script/Script.h"
#include "ui/Panel.h"
#include "ui/Particle2d.h"
#include "ui/TextPanel.h"
#include "ui/Thumbnails.h"
#include "ui/VideoPanel.h"

namespace {

// The kinds addObject makes, one per row of its keyword table.
enum class AddKind { PolyMesh, Camera, Panel, Thumbnails, VideoPanel, TextPanel, SpotLight, PointLight, Hair,
                     Line, Instance, Circle, Sphere, Box, Disk, Line2d, Point, Material, Particle, Particle2d,
                     Null, Curve };

struct Keyword {
    const char* text;
    AddKind kind;
};

// Compared exactly and tried in order; the first match wins.
constexpr Keyword keywords[] = {
    {"object", AddKind::PolyMesh},     {"poly", AddKind::PolyMesh},         {"polygon", AddKind::PolyMesh},
    {"mesh", AddKind::PolyMesh},       {"polymesh", AddKind::PolyMesh},     {"PolyMesh", AddKind::PolyMesh},
    {"camera", AddKind::Camera},       {"Camera", AddKind::Camera},         {"panel", AddKind::Panel},
    {"Panel", AddKind::Panel},         {"thumbnails", AddKind::Thumbnails}, {"Thumbnails", AddKind::Thumbnails},
    {"videopanel", AddKind::VideoPanel}, {"VideoPanel", AddKind::VideoPanel}, {"textpanel", AddKind::TextPanel},
    {"TextPanel", AddKind::TextPanel}, {"spotlight", AddKind::SpotLight},   {"SpotLight", AddKind::SpotLight},
    {"pointlight", AddKind::PointLight}, {"PointLight", AddKind::PointLight}, {"Point Light", AddKind::PointLight},
    {"hair", AddKind::Hair},           {"Hair", AddKind::Hair},             {"line", AddKind::Line},
    {"Line", AddKind::Line},           {"instance", AddKind::Instance},     {"Instance", AddKind::Instance},
    {"circle", AddKind::Circle},       {"Circle", AddKind::Circle},         {"sphere", AddKind::Sphere},
    {"Sphere", AddKind::Sphere},       {"box", AddKind::Box},               {"Box", AddKind::Box},
    {"disk", AddKind::Disk},           {"Disk", AddKind::Disk},             {"line2d", AddKind::Line2d},
    {"Line2d", AddKind::Line2d},       {"point", AddKind::Point},           {"Point", AddKind::Point},
    {"material", AddKind::Material},   {"Material", AddKind::Material},     {"particle", AddKind::Particle},
    {"particles", AddKind::Particle},  {"Particle", AddKind::Particle},     {"particle2d", AddKind::Particle2d},
    {"particles2d", AddKind::Particle2d}, {"Particle2d", AddKind::Particle2d}, {"null", AddKind::Null},
    {"curve", AddKind::Curve},
};

const Keyword* findKeyword(const std::string& type) {
    for (const Keyword& k : keywords)
        if (type == k.text) return &k;
    return nullptr;
}

// Makes a record, names it, enters it in its list and map and builds its table.
template <typename T>
T* makeObject(const std::string& name, std::vector<T*>& list, NameMap<T>& map) {
    T* record = new T;
    record->name = name;
    list.push_back(record);
    map.get(name) = record;
    return record;
}

template <typename T>
ObjectRef registered(Level& level, T* record, int kind) {
    registerObjectTable(level, *record);
    return {kind, record};
}

}  // namespace

ObjectRef addObject(Level& level, const std::string& name, const std::string& type) {
    Script::GlueBatch batch;  // an object's table is glued once, not once per field
    ScriptMessages& messages = ScriptMessages::instance();
    const bool isMaterial = type == "Material" || type == "material";
    if (!isMaterial && level.objectNameTaken(name)) {
        messages.add("add error: an object named '" + name + "' already exists!");
        return {};
    }
    if (isMaterial && level.materialMap.contains(name)) {
        messages.add("add error: a material named '" + name + "' already exists!");
        return {};
    }
    const Keyword* keyword = findKeyword(type);
    if (!keyword) {
        messages.add("level.add error: unknown type '" + type + "'");
        return {ObjectKind::Unknown, nullptr};
    }
    switch (keyword->kind) {
    case AddKind::PolyMesh: {
        auto* mesh = new PolyMesh;
        incrementInstanceCounter("Level::objects");
        mesh->name = name;
        mesh->recordKind = 0;
        level.ensureDefaultMaterial();
        // Material 0 is the polymesh's own from the start, counted among its users like a
        // material a script or a level file assigns: its alpha then moves the polymesh, and a
        // move to another material lowers a count that holds it.
        mesh->assignMaterial(level, 0);
        level.polyMeshes.push_back(mesh);
        level.opaqueMeshes.push_back(mesh);
        level.polyMeshMap.get(name) = mesh;
        mesh->registerScript(level);
        level.addNode(mesh, ObjectKind::PolyMesh);
        return {ObjectKind::PolyMesh, mesh};
    }
    case AddKind::Camera: {
        Camera* added = makeObject(name, level.cameras, level.cameraMap);
        return {ObjectKind::Camera, added};
    }
    case AddKind::Panel: {
        incrementInstanceCounter("Level::panels");
        return registered(level, makeObject(name, level.panels, level.panelMap), ObjectKind::Panel);
    }
    case AddKind::Thumbnails:
        return registered(level, makeObject(name, level.thumbnails, level.thumbnailsMap), ObjectKind::Thumbnails);
    case AddKind::VideoPanel:
        return registered(level, makeObject(name, level.videoPanels, level.videoPanelMap), ObjectKind::VideoPanel);
    case AddKind::TextPanel:
        return registered(level, makeObject(name, level.textPanels, level.textPanelMap), ObjectKind::TextPanel);
    case AddKind::SpotLight:
    case AddKind::PointLight: {
        incrementInstanceCounter("Level::lights");
        Light* light = makeObject(name, level.lights, level.lightMap);
        light->spot = keyword->kind == AddKind::SpotLight;
        ObjectRef result = registered(level, light, ObjectKind::Light);
        level.addNode(light, ObjectKind::Light);
        return result;
    }
    case AddKind::Hair: return registered(level, makeObject(name, level.hair, level.hairMap), ObjectKind::Hair);
    case AddKind::Line: {
        Line* line = makeObject(name, level.lines, level.lineMap);
        ObjectRef result = registered(level, line, ObjectKind::Shape);
        level.addNode(line, ObjectKind::Shape);
        return result;
    }
    case AddKind::Instance: {
        incrementInstanceCounter("Level::instances");
        Instance* instance = makeObject(name, level.instances, level.instanceMap);
        ObjectRef result = registered(level, instance, ObjectKind::Instance);
        level.addNode(instance, ObjectKind::Instance);
        return result;
    }
    case AddKind::Circle: {
        Circle* circle = makeObject(name, level.circles, level.circleMap);
        ObjectRef result = registered(level, circle, ObjectKind::Circle);
        level.addNode(circle, ObjectKind::Circle);
        return result;
    }
    case AddKind::Sphere: {
        Sphere* sphere = makeObject(name, level.spheres, level.sphereMap);
        ObjectRef result = registered(level, sphere, ObjectKind::Shape);
        level.addNode(sphere, ObjectKind::Shape);
        return result;
    }
    case AddKind::Box: {
        Box* box = makeObject(name, level.boxes, level.boxMap);
        ObjectRef result = registered(level, box, ObjectKind::Shape);
        level.addNode(box, ObjectKind::Shape);
        return result;
    }
    case AddKind::Disk: {
        Sphere* disk = makeObject(name, level.disks, level.diskMap);
        registerDiskTable(level, *disk);
        level.addNode(disk, ObjectKind::Disk);
        return {ObjectKind::Disk, disk};
    }
    case AddKind::Line2d:
        return registered(level, makeObject(name, level.lines2d, level.line2dMap), ObjectKind::Line2d);
    case AddKind::Point: {
        Point* point = makeObject(name, level.points, level.pointMap);
        ObjectRef result = registered(level, point, ObjectKind::Point);
        level.addNode(point, ObjectKind::Point);
        return result;
    }
    case AddKind::Material: {
        Material* material = level.addMaterialRecord(name);
        material->registerScript(level);
        material->hasScriptTable = true;
        return {ObjectKind::Material, material};
    }
    case AddKind::Particle:
        incrementInstanceCounter("Level::particles");
        return registered(level, makeObject(name, level.particles, level.particleMap), ObjectKind::Particle);
    case AddKind::Particle2d:
        return registered(level, makeObject(name, level.particles2d, level.particle2dMap), ObjectKind::Particle2d);
    case AddKind::Null:
        incrementInstanceCounter("Level::nulls");
        return registered(level, makeObject(name, level.nulls, level.nullMap), ObjectKind::Null);
    case AddKind::Curve: return registered(level, makeObject(name, level.curves, level.curveMap), ObjectKind::Curve);
    }
    return {ObjectKind::Unknown, nullptr};
}
