// The keyword table and body of Level::add: the one place that makes a record of every kind.
#include "scene/Level.h"

#include "core/InstanceCounter.h"
#include "core/ScriptMessages.h"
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

// The kinds Level::add makes, one per row of its keyword table.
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
    record->registerScript(level);
    return {kind, record};
}

}  // namespace

template <typename T>
void Level::addNode(T* record, int kind) {
    auto* node = new SceneNode;
    node->kind = kind;
    node->object = record;
    node->parent = &sceneGraph.root;
    sceneGraph.root.children.push_back(node);
    record->node = node;
    sceneGraph.nodeMap.get(record->name) = node;
}

bool Level::objectNameTaken(const std::string& name) const {
    return polyMeshMap.contains(name) || lightMap.contains(name) || sphereMap.contains(name) || diskMap.contains(name) ||
           cameraMap.contains(name) || panelMap.contains(name) || instanceMap.contains(name) ||
           thumbnailsMap.contains(name) || particleMap.contains(name);
}

ObjectRef Level::add(const std::string& name, const std::string& type) {
    Script::GlueBatch batch;  // an object's table is glued once, not once per field
    ScriptMessages& messages = ScriptMessages::instance();
    const bool isMaterial = type == "Material" || type == "material";
    if (!isMaterial && objectNameTaken(name)) {
        messages.add("add error: an object named '" + name + "' already exists!");
        return {};
    }
    if (isMaterial && materialMap.contains(name)) {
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
        ensureDefaultMaterial();
        // Material 0 is the polymesh's own from the start, counted among its users like a
        // material a script or a level file assigns: its alpha then moves the polymesh, and a
        // move to another material lowers a count that holds it.
        mesh->assignMaterial(*this, 0);
        polyMeshes.push_back(mesh);
        opaqueMeshes.push_back(mesh);
        polyMeshMap.get(name) = mesh;
        mesh->registerScript(*this);
        addNode(mesh, ObjectKind::PolyMesh);
        return {ObjectKind::PolyMesh, mesh};
    }
    case AddKind::Camera: {
        Camera* added = makeObject(name, cameras, cameraMap);
        return {ObjectKind::Camera, added};
    }
    case AddKind::Panel: {
        incrementInstanceCounter("Level::panels");
        return registered(*this, makeObject(name, panels, panelMap), ObjectKind::Panel);
    }
    case AddKind::Thumbnails:
        return registered(*this, makeObject(name, thumbnails, thumbnailsMap), ObjectKind::Thumbnails);
    case AddKind::VideoPanel:
        return registered(*this, makeObject(name, videoPanels, videoPanelMap), ObjectKind::VideoPanel);
    case AddKind::TextPanel:
        return registered(*this, makeObject(name, textPanels, textPanelMap), ObjectKind::TextPanel);
    case AddKind::SpotLight:
    case AddKind::PointLight: {
        incrementInstanceCounter("Level::lights");
        Light* light = makeObject(name, lights, lightMap);
        light->spot = keyword->kind == AddKind::SpotLight;
        ObjectRef result = registered(*this, light, ObjectKind::Light);
        addNode(light, ObjectKind::Light);
        return result;
    }
    case AddKind::Hair: return registered(*this, makeObject(name, hair, hairMap), ObjectKind::Hair);
    case AddKind::Line: {
        Line* line = makeObject(name, lines, lineMap);
        ObjectRef result = registered(*this, line, ObjectKind::Shape);
        addNode(line, ObjectKind::Shape);
        return result;
    }
    case AddKind::Instance: {
        incrementInstanceCounter("Level::instances");
        Instance* instance = makeObject(name, instances, instanceMap);
        ObjectRef result = registered(*this, instance, ObjectKind::Instance);
        addNode(instance, ObjectKind::Instance);
        return result;
    }
    case AddKind::Circle: {
        Circle* circle = makeObject(name, circles, circleMap);
        ObjectRef result = registered(*this, circle, ObjectKind::Circle);
        addNode(circle, ObjectKind::Circle);
        return result;
    }
    case AddKind::Sphere: {
        Sphere* sphere = makeObject(name, spheres, sphereMap);
        ObjectRef result = registered(*this, sphere, ObjectKind::Shape);
        addNode(sphere, ObjectKind::Shape);
        return result;
    }
    case AddKind::Box: {
        Box* box = makeObject(name, boxes, boxMap);
        ObjectRef result = registered(*this, box, ObjectKind::Shape);
        addNode(box, ObjectKind::Shape);
        return result;
    }
    case AddKind::Disk: {
        Sphere* disk = makeObject(name, disks, diskMap);
        Disk::registerScript(*disk, *this);
        addNode(disk, ObjectKind::Disk);
        return {ObjectKind::Disk, disk};
    }
    case AddKind::Line2d: return registered(*this, makeObject(name, lines2d, line2dMap), ObjectKind::Line2d);
    case AddKind::Point: {
        Point* point = makeObject(name, points, pointMap);
        ObjectRef result = registered(*this, point, ObjectKind::Point);
        addNode(point, ObjectKind::Point);
        return result;
    }
    case AddKind::Material: {
        Material* material = newMaterial();
        material->name = name;
        materialMap.get(name) = material;
        materialIndexMap.get(name) = static_cast<int>(materials.size()) - 1;
        ++materialCount;
        material->registerScript(*this);
        material->hasScriptTable = true;
        return {ObjectKind::Material, material};
    }
    case AddKind::Particle:
        incrementInstanceCounter("Level::particles");
        return registered(*this, makeObject(name, particles, particleMap), ObjectKind::Particle);
    case AddKind::Particle2d:
        return registered(*this, makeObject(name, particles2d, particle2dMap), ObjectKind::Particle2d);
    case AddKind::Null:
        incrementInstanceCounter("Level::nulls");
        return registered(*this, makeObject(name, nulls, nullMap), ObjectKind::Null);
    case AddKind::Curve: return registered(*this, makeObject(name, curves, curveMap), ObjectKind::Curve);
    }
    return {ObjectKind::Unknown, nullptr};
}
