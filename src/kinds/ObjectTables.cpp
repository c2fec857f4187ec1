// The obj[<name>] tables of every object kind and the mat[<name>] tables of materials:
// entries bound by address to the record's fields, and the kind's methods.
#include "kinds/ObjectTables.h"

#include <cstddef>

#include "render/images/TextureImages.h"
#include "render/objects/HairMaps.h"
#include "render/objects/ParticleTexture.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/TableBuilder.h"
#include "script/Script.h"
#include "scene/objects/Bone.h"
#include "scene/objects/Box.h"
#include "scene/objects/ChainRoot.h"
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
#include "script/ScriptArgs.h"
#include "ui/Panel.h"
#include "ui/Particle2d.h"
#include "ui/TextPanel.h"
#include "ui/Thumbnails.h"
#include "ui/VideoPanel.h"

namespace {

// A new table obj[<name>] of the record; it takes the place of an earlier one of that name.
// Its methods find the record through it while it is the Level's by that name.
template <typename T>
TableBuilder objectTable(Level& level, T& record) {
    Script& script = Script::instance();
    // The record keeps its own table, so the unregister functions below can name the table to
    // remove without looking it up by name.
    record.table = level.objectTable()->addTable(script, record.name);
    // The Level is told which table now stands for this name. With two records of one name, the
    // one registered last is the one noted last.
    level.noteObjectTable(record.name, record.table);
    // Ties the table to the kind, address and Level of its record. The entries added afterwards
    // hold addresses of fields inside the record, so the record has to stay where it is in memory
    // while script code can reach the table.
    script.identify(record.table, scriptKind<T>(), &record, &level);
    return TableBuilder(record.table);
}

// Adds the three entries shared by the kinds with a full position, rotation and scale. It works on
// the caller's builder and returns it, so a chain can go on after it.
TableBuilder& transform(TableBuilder& t, Vector3* pos, Vector3* rot, Vector3* scale) {
    return t.xyz("pos", pos).xyz("rot", rot).xyz("scale", scale);
}

// Shared by the sphere and disk registrations, so both kinds offer script code the same entries
// under the same names. A new entry here shows up in both. The two angles and the two detail
// values are grouped under extent and detail.
void registerSphereRecord(Level& level, Sphere& s) {
    objectTable(level, s)
        .text("name", &s.name)
        .boolean("visible", &s.visible)
        .xyz("pos", &s.pos)
        .floats("detail", {{"u", &s.detailU}, {"v", &s.detailV}})
        .floats("extent", {{"theta", &s.extentTheta}, {"phi", &s.extentPhi}})
        .xyz("rot", &s.rot)
        .xyz("scale", &s.scale);
}

// mesh:material(name): a material the scene's method gives its first user has its table
// when the call returns.
int meshMaterial(lua_State* L) {
    // The scene's method has to run first: it is what can make a material due for a table. Its
    // result count is kept and returned unchanged, so the wrapper looks to the script like the
    // method itself.
    const int results = PolyMesh::scriptMaterial(L);
    // Without a current Level there is nothing to bind, and the method's results are still
    // returned.
    if (Level* level = currentLevel) bindDueMaterialTables(*level);
    return results;
}

}  // namespace

// The material entry is bound to meshMaterial, not to PolyMesh::scriptMaterial directly. Binding
// the scene's method here would leave a script that sets a material and then reads its mat table
// in the same run without that table.
void registerObjectTable(Level& level, PolyMesh& mesh) {
    TableBuilder t = objectTable(level, mesh);
    // The choice is made once, from the flags at the time of registration. A mesh that gets the
    // flag later has no insidebb entry until it is registered again.
    if (mesh.flags & PolyMesh::flagInsideBB) t.boolean("insidebb", &mesh.insidebb);
    t.text("name", &mesh.name)
        .boolean("visible", &mesh.visible)
        .boolean("collide", &mesh.collide)
        .function("getVertexCount", PolyMesh::scriptGetVertexCount)
        .function("getVertex", PolyMesh::scriptGetVertex)
        .function("setVertex", PolyMesh::scriptSetVertex)
        .function("addPolygon", PolyMesh::scriptAddPolygon)
        .function("material", meshMaterial)
        .function("lightmap", meshLightmap)
        .function("deleteLightmap", PolyMesh::scriptDeleteLightmap)
        .text("rotMode", &mesh.rotMode)
        .number("mass", &mesh.mass)
        .number("friction", &mesh.friction)
        .number("bounce", &mesh.bounce)
        .number("bounceThreshold", &mesh.bounceThreshold)
        .boolean("dynamic", &mesh.dynamic)
        .text("collideType", &mesh.collideType)
        .xyz("pos", &mesh.pos)
        .xyz("rot", &mesh.rot)
        .xyz("scale", &mesh.scale);
}

// Unlike the objects above, a material goes into the Level's mat table and not into obj, so it
// does not pass through objectTable and is neither noted nor identified there.
void registerObjectTable(Level& level, Material& material) {
    // Marked before the build: its store into mat and its glue run script code, which may give
    // the material a user and so ask for its table again.
    if (material.hasScriptTable) return;
    // Set even when the name turns out to be empty, so an unnamed material counts as done and
    // later calls return at once.
    material.hasScriptTable = true;
    if (material.name.empty()) return;
    Script& script = Script::instance();
    // Kept in the record before the entries are added, so material.table is already set while the
    // rest of the build goes on.
    material.table = level.materialTable()->addTable(script, material.name);
    TableBuilder t(material.table);
    t.function("addTexture", materialAddTexture)
        .function("deleteTexture", Material::scriptDeleteTexture)
        .function("shader", Material::scriptShader)
        .number("shiny", &material.shininess)
        .text("name", &material.name)
        .rgba("diffuse", &material.diffuse)
        .rgba("ambient", &material.ambient)
        .rgba("specular", &material.specular)
        .rgba("reflectivity", &material.reflectivity);
    // Each texture transform becomes a child table of the material's table with two-component pos
    // and scale, reached for example as mat[name].uv0.pos. The entries point into the material
    // itself, so a script's change needs no copying back.
    auto addTransform = [&](const std::string& key, TexTransform& transform) {
        ScriptVariable* child = t.table()->addTable(script, key);
        TableBuilder(child).xy("pos", &transform.pos).xy("scale", &transform.scale);
    };
    addTransform("uvLightmap", material.uvLightmap);
    // The loop makes the keys uv0 to uv5, one for each of the six elements of material.uv. Its
    // bound has to follow the size of that array.
    for (int i = 0; i < 6; ++i) addTransform("uv" + std::to_string(i), material.uv[i]);
}

// Two flags work together here: materialTablesDue on the Level says that some material may be due,
// and scriptTableDue on a material says which. The first keeps calls with nothing to do cheap, so
// the function can be called after every step that might give a material a user.
void bindDueMaterialTables(Level& level) {
    if (!level.materialTablesDue) return;
    // Each material is held across its table's build, whose finalizers may ask to delete it.
    Script::Busy busy;
    // Cleared before the loop, not after it. If script code run by a build makes another material
    // due and sets the flag again, that request survives for the next call; clearing at the end
    // would lose it.
    level.materialTablesDue = false;
    // By index: a table's build may run script code (a finalizer) that adds materials.
    for (std::size_t i = 0; i < level.materials.size(); ++i) {
        // A slot of the list may be empty and is passed over.
        if (!level.materials[i]) continue;
        // The reference is to the material itself, not to its slot, so it stays good if the list
        // grows and moves its slots during the build.
        Material& material = *level.materials[i];
        if (!material.scriptTableDue) continue;
        // Cleared whatever the checks below decide. A material with scriptTableDue set but a
        // userCount of 0 gets no table now and is not looked at again until something marks it due
        // anew; with a userCount of 1 and no table yet it goes on to the build.
        material.scriptTableDue = false;
        // Once, and only while a user is left: one given and taken again before this asks
        // for none.
        if (material.hasScriptTable || material.userCount <= 0) continue;
        // This overload sets hasScriptTable itself before it builds, so a nested call that reaches
        // the same material returns without making a second table.
        registerObjectTable(level, material);
    }
}

// Binds visibility and the full transform. The record's name serves as the key in obj but gets no
// entry of its own here; the same holds for chain roots and bones below.
void registerObjectTable(Level& level, Null& null) {
    TableBuilder t = objectTable(level, null);
    transform(t.boolean("visible", &null.visible), &null.pos, &null.rot, &null.scale);
}

// Has the same entries as a null, but is registered under its own kind, which scriptKind takes
// from the record's type.
void registerObjectTable(Level& level, ChainRoot& root) {
    TableBuilder t = objectTable(level, root);
    transform(t.boolean("visible", &root.visible), &root.pos, &root.rot, &root.scale);
}

// Also matches the null's entries. The three overloads stay separate because objectTable needs the
// concrete type to identify the record.
void registerObjectTable(Level& level, Bone& bone) {
    TableBuilder t = objectTable(level, bone);
    transform(t.boolean("visible", &bone.visible), &bone.pos, &bone.rot, &bone.scale);
}

void registerObjectTable(Level& level, Sphere& sphere) { registerSphereRecord(level, sphere); }

// A disk is a Sphere record too, so an overload could not tell the two apart; the separate name
// lets the caller say which list the record belongs to.
void registerDiskTable(Level& level, Sphere& disk) { registerSphereRecord(level, disk); }

// An instance offers only its name and the link method. It has no transform or visible entry, so
// script code cannot move or hide it through fields of this table.
void registerObjectTable(Level& level, Instance& instance) {
    objectTable(level, instance).text("name", &instance.name).function("link", Instance::link);
}

// Adds name and getPos in front of the shared transform. The inner chain returns the same builder
// t, which transform then continues.
void registerObjectTable(Level& level, Curve& curve) {
    TableBuilder t = objectTable(level, curve);
    transform(t.text("name", &curve.name).boolean("visible", &curve.visible).function("getPos", Curve::getPos), &curve.pos, &curve.rot,
              &curve.scale);
}

// The three methods are free functions, while the rest are plain fields. The strand count number
// is bound as an integer, unlike the particle's field of that name, and the binding has to match
// the field's type because it works on its address.
void registerObjectTable(Level& level, Hair& hair) {
    objectTable(level, hair)
        .boolean("visible", &hair.visible)
        .function("setObject", hairSetObject)
        .function("loadWindMap", hairLoadWindMap)
        .function("loadDensityMap", hairLoadDensityMap)
        .text("name", &hair.name)
        .number("curl", &hair.curl)
        .number("stiffness", &hair.stiffness)
        .integer("number", &hair.number)
        .number("width", &hair.width)
        .number("length", &hair.length)
        .xyz("windVelocity", &hair.windVelocity)
        .xyz("windPower", &hair.windPower)
        .rgba("colorBase", &hair.colorBase)
        .rgba("colorBaseRandom", &hair.colorBaseRandom)
        .rgba("colorTip", &hair.colorTip)
        .rgba("colorTipRandom", &hair.colorTipRandom);
}

// A line has position and scale but no rotation entry.
void registerObjectTable(Level& level, Line& line) {
    objectTable(level, line)
        .text("name", &line.name)
        .number("thickness", &line.thickness)
        .boolean("visible", &line.visible)
        .xyz("pos", &line.pos)
        .xyz("scale", &line.scale)
        .rgba("color", &line.color);
}

// Takes the entries of a Line and adds percent and keepAspectRatio.
void registerObjectTable(Level& level, Line2d& line) {
    objectTable(level, line)
        .text("name", &line.name)
        .number("thickness", &line.thickness)
        .boolean("visible", &line.visible)
        .boolean("percent", &line.percent)
        .boolean("keepAspectRatio", &line.keepAspectRatio)
        .xyz("pos", &line.pos)
        .xyz("scale", &line.scale)
        .rgba("color", &line.color);
}

// A box has neither a thickness nor a rotation entry, only position, scale and color beside name
// and visibility.
void registerObjectTable(Level& level, Box& box) {
    objectTable(level, box)
        .text("name", &box.name)
        .boolean("visible", &box.visible)
        .xyz("pos", &box.pos)
        .xyz("scale", &box.scale)
        .rgba("color", &box.color);
}

// Position has three components but scale only two, so a script finds no z under scale.
void registerObjectTable(Level& level, Circle& circle) {
    objectTable(level, circle)
        .text("name", &circle.name)
        .number("thickness", &circle.thickness)
        .boolean("visible", &circle.visible)
        .boolean("percent", &circle.percent)
        .boolean("keepAspectRatio", &circle.keepAspectRatio)
        .xyz("pos", &circle.pos)
        .xy("scale", &circle.scale)
        .rgba("color", &circle.color);
}

// Here scale is a single number and not a vector: a script sets obj[name].scale itself, where for
// a box it sets the components.
void registerObjectTable(Level& level, Point& point) {
    objectTable(level, point)
        .text("name", &point.name)
        .xyz("pos", &point.pos)
        .number("scale", &point.scale)
        .boolean("visible", &point.visible)
        .rgba("color", &point.color);
}

// The builder is kept in a variable because the chain is broken in the middle by the entries only
// some lights have.
void registerObjectTable(Level& level, Light& light) {
    TableBuilder t = objectTable(level, light);
    t.text("name", &light.name)
        .boolean("shadow", &light.shadow)
        .integer("shadowQuality", &light.shadowQuality)
        .number("umbra", &light.umbra)
        .number("intensity", &light.intensity);
    // Only a light that is a spot when it is registered gets cone and spread. Changing the kind of
    // a light afterwards does not add or remove them.
    if (light.spot) t.number("cone", &light.cone).number("spread", &light.spread);
    // The two separate fields falloffStart and falloffStop appear to scripts as start and stop
    // under one falloff entry. The light's color is bound without an alpha component, unlike the
    // colors of the drawn objects.
    t.floats("falloff", {{"start", &light.falloffStart}, {"stop", &light.falloffStop}})
        .xyz("pos", &light.pos)
        .xyz("rot", &light.rot)
        .rgb("color", &light.color);
}

// The panel turns in its plane only, so rot is bound with onlyZ, while pos keeps all three
// components. Mouseover and clickable state are plain fields that a script can also write
// directly, beside the methods that switch mouseover.
void registerObjectTable(Level& level, Panel& panel) {
    objectTable(level, panel)
        .function("load", Panel::load)
        .function("loadMouseover", Panel::loadMouseover)
        .function("enableMouseover", Panel::enableMouseover)
        .function("disableMouseover", Panel::disableMouseover)
        .function("scissor", Panel::scissor)
        .function("scissorOff", Panel::scissorOff)
        .text("name", &panel.name)
        .number("mouseoverFade", &panel.mouseoverFade)
        .boolean("mouseover", &panel.mouseover)
        .boolean("percent", &panel.percent)
        .boolean("center", &panel.center)
        .boolean("keepAspectRatio", &panel.keepAspectRatio)
        .boolean("visible", &panel.visible)
        .boolean("clickable", &panel.clickable)
        .number("smartCenter", &panel.smartCenter)
        .rgba("color", &panel.color)
        .xy("pivot", &panel.pivot)
        .xy("scale", &panel.scale)
        .xyz("pos", &panel.pos)
        .onlyZ("rot", &panel.rot);
}

// Playback is controlled through methods and has no fields here; the fields cover only placement,
// visibility, color and name. Rotation is again limited to z.
void registerObjectTable(Level& level, VideoPanel& panel) {
    objectTable(level, panel)
        .function("load", VideoPanel::scriptLoad)
        .function("shader", VideoPanel::scriptShader)
        .function("shaderParameter", VideoPanel::scriptShaderParameter)
        .function("autoplay", VideoPanel::scriptAutoplay)
        .function("fps", VideoPanel::scriptFps)
        .function("frame", VideoPanel::scriptFrame)
        .text("name", &panel.name)
        .boolean("percent", &panel.percent)
        .boolean("visible", &panel.visible)
        .rgba("color", &panel.color)
        .xy("scale", &panel.scale)
        .xyz("pos", &panel.pos)
        .onlyZ("rot", &panel.rot);
}

// The thumbnails themselves are not entries of the table. Scripts reach them through the methods,
// while the fields set what holds for the whole group, such as thumbnailSize and picsPerRow.
void registerObjectTable(Level& level, Thumbnails& thumbnails) {
    objectTable(level, thumbnails)
        .function("storeVisibleSet", Thumbnails::storeVisibleSet)
        .function("restoreVisibleSet", Thumbnails::restoreVisibleSet)
        .function("clear", Thumbnails::clear)
        .function("currentlyVisible", Thumbnails::currentlyVisible)
        .function("getVisibleSet", Thumbnails::getVisibleSet)
        .function("isThumbVisible", Thumbnails::isThumbVisible)
        .function("add", Thumbnails::add)
        .number("thumbnailSize", &thumbnails.thumbnailSize)
        .text("name", &thumbnails.name)
        .boolean("visible", &thumbnails.visible)
        .integer("picsPerRow", &thumbnails.picsPerRow)
        .boolean("mouseover", &thumbnails.mouseover)
        .text("mouseoverThumbnail", &thumbnails.mouseoverThumbnail)
        .function("thumbPos", Thumbnails::thumbPos)
        .function("thumbScale", Thumbnails::thumbScale)
        .function("rotate", Thumbnails::rotate)
        .xy("scale", &thumbnails.scale)
        .xyz("pos", &thumbnails.pos)
        .onlyZ("rot", &thumbnails.rot);
}

// The entry text is a method, not a field, so a script calls it to set the content and cannot
// simply assign a string. There is no rot entry, unlike the other panels.
void registerObjectTable(Level& level, TextPanel& panel) {
    objectTable(level, panel)
        .function("font", TextPanel::scriptFont)
        .function("scissor", TextPanel::scriptScissor)
        .text("name", &panel.name)
        .function("text", TextPanel::scriptText)
        .boolean("percent", &panel.percent)
        .boolean("center", &panel.center)
        .boolean("mouseover", &panel.mouseover)
        .boolean("keepAspectRatio", &panel.keepAspectRatio)
        .number("smartCenter", &panel.smartCenter)
        .boolean("visible", &panel.visible)
        .boolean("clickable", &panel.clickable)
        .text("align", &panel.align)
        .rgba("color", &panel.color)
        .xy("scale", &panel.scale)
        .xyz("pos", &panel.pos);
}

// Most quantities come as a base value with a Random partner, such as life and lifeRandom, and
// both are bound so a script can change either alone. The count number is bound as a floating
// value here.
void registerObjectTable(Level& level, Particle& particle) {
    objectTable(level, particle)
        .number("life", &particle.life)
        .number("lifeRandom", &particle.lifeRandom)
        .number("number", &particle.number)
        .text("type", &particle.type)
        .text("name", &particle.name)
        .text("orient", &particle.orient)
        .number("ratio", &particle.ratio)
        .boolean("visible", &particle.visible)
        .function("load", particleLoad)
        .boolean("on", &particle.on)
        .number("thickness", &particle.thickness)
        .rgba("color", &particle.color)
        .rgba("colorRandom", &particle.colorRandom)
        .xyz("area", &particle.area)
        .xyz("pos", &particle.pos)
        .xyz("velocity", &particle.velocity)
        .xyz("velocityRandom", &particle.velocityRandom)
        .xyz("scale", &particle.scale)
        .xyz("scaleBias", &particle.scaleBias)
        .xyz("scaleRandom", &particle.scaleRandom)
        .xyz("velocityJitterFreq", &particle.velocityJitterFreq)
        .xyz("velocityJitterAmp", &particle.velocityJitterAmp);
}

// The flat counterpart of the registration above: its vectors have two components and its count is
// an integer. It has no visible, orient or thickness entry, so a script written for 3D particles
// cannot use those here.
void registerObjectTable(Level& level, Particle2d& particles) {
    objectTable(level, particles)
        .number("life", &particles.life)
        .number("lifeRandom", &particles.lifeRandom)
        .function("load", Particle2d::load)
        .integer("number", &particles.number)
        .text("type", &particles.type)
        .text("name", &particles.name)
        .number("ratio", &particles.ratio)
        .boolean("on", &particles.on)
        .rgba("color", &particles.color)
        .rgba("colorRandom", &particles.colorRandom)
        .xy("area", &particles.area)
        .xy("pos", &particles.pos)
        .xy("velocity", &particles.velocity)
        .xy("velocityRandom", &particles.velocityRandom)
        .xy("scale", &particles.scale)
        .xy("scaleBias", &particles.scaleBias)
        .xy("scaleRandom", &particles.scaleRandom)
        .xy("velocityJitterFreq", &particles.velocityJitterFreq)
        .xy("velocityJitterAmp", &particles.velocityJitterAmp);
}

// The record's own table is passed, not its name, since a later record of the same name may have
// taken that place in obj. Call it while the record still exists, as the table is read from it.
void unregisterObjectTable(Level& level, PolyMesh& mesh) { level.removeObjectTable(mesh.table); }

void unregisterObjectTable(Level& level, Panel& panel) { level.removeObjectTable(panel.table); }

void unregisterObjectTable(Level& level, Instance& instance) { level.removeObjectTable(instance.table); }
