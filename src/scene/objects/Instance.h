#pragma once

#include <map>
#include <memory>
#include <string>

#include <lua.hpp>

#include "scene/ObjectLink.h"

class Level;
class ScriptVariable;
struct SceneNode;

// One overridable transform part ("pos", "rot" or "scale") of an instance.
struct InstanceBinding {
    float value[3] = {0.0f, 0.0f, 0.0f};
    float saved[3] = {0.0f, 0.0f, 0.0f};
    float* targets[3] = {nullptr, nullptr, nullptr};  // the linked polymesh's x, y and z
    int suspended = 0;
    bool override = false;
};

// Draws a linked polymesh a second time at its own place, optionally with its own
// transform parts. Heap-allocated and never moved: its table binds its fields.
struct Instance {
    std::map<std::string, std::unique_ptr<InstanceBinding>> bindings;  // pos, rot, scale
    ScriptVariable* table = nullptr;
    std::string name;
    // Emptied by the linked polymesh's delete, which drops the bindings too.
    ObjectLink linked;
    SceneNode* node = nullptr;

    Instance() {
        // One linked again meanwhile (script code run by another instance's unlink) keeps its link.
        linked.whenCleared(
            [](void* owner) {
                auto* instance = static_cast<Instance*>(owner);
                if (!instance->linked) instance->unlink();
            },
            this);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The binding under the key, inserting an empty one for a new key.
    std::unique_ptr<InstanceBinding>& bindingSlot(const std::string& key) { return bindings[key]; }
    // Links the Level's polymesh of that name; a message when it has none.
    void linkObject(Level& level, const std::string& meshName);
    // Drops the link and its bindings (the linked polymesh is going away).
    void unlink();
    void applyOverrides();
    void restoreOverrides();

    // Script method link(self, objectName).
    static int link(lua_State* L);
};
