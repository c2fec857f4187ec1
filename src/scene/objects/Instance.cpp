/*
 * Lends a linked polymesh the instance's own transform for a while. linkObject points three
 * bindings at the mesh's pos, rot and scale and exposes their values and switches in the script
 * table. applyOverrides saves the mesh's floats and writes the instance's, and restoreOverrides
 * puts them back. The two must run as a pair, with override and suspended unchanged in between, or
 * stale saved values reach the mesh.
 */
#include "scene/objects/Instance.h"

#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "scene/TableBuilder.h"
#include "script/Script.h"

void Instance::unlink() {
    // The table's override entries are bound to the bindings freed below.
    if (table) {
        Script& script = Script::instance();
        // The inner loop runs until the key is gone, so entries with the same name are all
        // removed.
        for (const char* key : {"pos", "rot", "scale", "posOverride", "rotOverride", "scaleOverride"})
            while (ScriptVariable* entry = table->findChild(key)) script.removeVariable(entry);
    }
    linked.reset();
    bindings.clear();
}

void Instance::linkObject(Level& level, const std::string& meshName) {
    // An unknown name leaves the present link and its bindings as they are.
    if (!level.polyMeshMap.contains(meshName)) {
        ScriptMessages::instance().add("error, unable to link because object '" + meshName + "' not found.");
        return;
    }
    PolyMesh* mesh = level.polyMeshMap.get(meshName);
    // A second link replaces the first: no binding or table entry of the old one stays.
    unlink();
    linked = ObjectRef{ObjectKind::PolyMesh, mesh};
    const std::pair<const char*, Vector3*> parts[] = {{"pos", &mesh->pos}, {"rot", &mesh->rot}, {"scale", &mesh->scale}};
    for (const auto& [key, target] : parts) {
        auto binding = std::make_unique<InstanceBinding>();
        binding->targets[0] = &target->x;
        binding->targets[1] = &target->y;
        binding->targets[2] = &target->z;
        // The move into the map hands over ownership but not the address, so the table can bind to
        // this pointer.
        InstanceBinding* bound = binding.get();
        bindingSlot(key) = std::move(binding);
        if (!table) continue;
        TableBuilder(table)
            .floats(key, {{"x", &bound->value[0]}, {"y", &bound->value[1]}, {"z", &bound->value[2]}})
            .boolean(std::string(key) + "Override", &bound->override);
    }
}

void Instance::applyOverrides() {
    for (auto& [key, binding] : bindings) {
        (void)key;
        if (!binding->override || binding->suspended != 0) continue;
        for (int i = 0; i < 3; ++i) {
            binding->saved[i] = *binding->targets[i];
            *binding->targets[i] = binding->value[i];
        }
    }
}

void Instance::restoreOverrides() {
    for (auto& [key, binding] : bindings) {
        (void)key;
        if (!binding->override || binding->suspended != 0) continue;
        for (int i = 0; i < 3; ++i) *binding->targets[i] = binding->saved[i];
    }
}
