// The obj[<name>] tables of every object kind but polymeshes and materials: entries bound
// by address to the record's fields, and the kind's methods.
#include "scene/Level.h"
#include "scene/TableBuilder.h"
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
#include "ui/Panel.h"
#include "ui/Particle2d.h"
#include "ui/TextPanel.h"
#include "ui/Thumbnails.h"
#include "ui/VideoPanel.h"

namespace {

// A new table obj[<name>] of the Level; it takes the place of an earlier one of that name.
TableBuilder objectTable(Level& level, const std::string& name, ScriptVariable*& table) {
    table = level.objectTable()->addTable(Script::instance(), name);
    level.noteObjectTable(name, table);
    return TableBuilder(table);
}

TableBuilder& transform(TableBuilder& t, Vector3* pos, Vector3* rot, Vector3* scale) {
    return t.xyz("pos", pos).xyz("rot", rot).xyz("scale", scale);
}

bool registerSphereRecord(Sphere& s, Level& level) {
    objectTable(level, s.name, s.table)
        .text("name", &s.name)
        .boolean("visible", &s.visible)
        .xyz("pos", &s.pos)
        .floats("detail", {{"u", &s.detailU}, {"v", &s.detailV}})
        .floats("extent", {{"theta", &s.extentTheta}, {"phi", &s.extentPhi}})
        .xyz("rot", &s.rot)
        .xyz("scale", &s.scale);
    return true;
}

}  // namespace

bool Null::registerScript(Level& level) {
    TableBuilder t = objectTable(level, name, table);
    transform(t.boolean("visible", &visible), &pos, &rot, &scale);
    return true;
}

bool ChainRoot::registerScript(Level& level) {
    TableBuilder t = objectTable(level, name, table);
    transform(t.boolean("visible", &visible), &pos, &rot, &scale);
    return true;
}

bool Bone::registerScript(Level& level) {
    TableBuilder t = objectTable(level, name, table);
    transform(t.boolean("visible", &visible), &pos, &rot, &scale);
    return true;
}

bool Sphere::registerScript(Level& level) { return registerSphereRecord(*this, level); }

bool Disk::registerScript(Sphere& disk, Level& level) { return registerSphereRecord(disk, level); }

bool Instance::registerScript(Level& level) {
    objectTable(level, name, table).text("name", &name).function("link", Instance::link);
    return true;
}

bool Curve::registerScript(Level& level) {
    TableBuilder t = objectTable(level, name, table);
    transform(t.text("name", &name).boolean("visible", &visible).function("getPos", Curve::getPos), &pos, &rot,
              &scale);
    return true;
}

bool Hair::registerScript(Level& level) {
    objectTable(level, name, table)
        .boolean("visible", &visible)
        .function("setObject", Hair::setObject)
        .function("loadWindMap", Hair::loadWindMap)
        .function("loadDensityMap", Hair::loadDensityMap)
        .text("name", &name)
        .number("curl", &curl)
        .number("stiffness", &stiffness)
        .integer("number", &number)
        .number("width", &width)
        .number("length", &length)
        .xyz("windVelocity", &windVelocity)
        .xyz("windPower", &windPower)
        .rgba("colorBase", &colorBase)
        .rgba("colorBaseRandom", &colorBaseRandom)
        .rgba("colorTip", &colorTip)
        .rgba("colorTipRandom", &colorTipRandom);
    return true;
}

bool Line::registerScript(Level& level) {
    objectTable(level, name, table)
        .text("name", &name)
        .number("thickness", &thickness)
        .boolean("visible", &visible)
        .xyz("pos", &pos)
        .xyz("scale", &scale)
        .rgba("color", &color);
    return true;
}

bool Line2d::registerScript(Level& level) {
    objectTable(level, name, table)
        .text("name", &name)
        .number("thickness", &thickness)
        .boolean("visible", &visible)
        .boolean("percent", &percent)
        .boolean("keepAspectRatio", &keepAspectRatio)
        .xyz("pos", &pos)
        .xyz("scale", &scale)
        .rgba("color", &color);
    return true;
}

bool Box::registerScript(Level& level) {
    objectTable(level, name, table)
        .text("name", &name)
        .boolean("visible", &visible)
        .xyz("pos", &pos)
        .xyz("scale", &scale)
        .rgba("color", &color);
    return true;
}

bool Circle::registerScript(Level& level) {
    objectTable(level, name, table)
        .text("name", &name)
        .number("thickness", &thickness)
        .boolean("visible", &visible)
        .boolean("percent", &percent)
        .boolean("keepAspectRatio", &keepAspectRatio)
        .xyz("pos", &pos)
        .xy("scale", &scale)
        .rgba("color", &color);
    return true;
}

bool Point::registerScript(Level& level) {
    objectTable(level, name, table)
        .text("name", &name)
        .xyz("pos", &pos)
        .number("scale", &scale)
        .boolean("visible", &visible)
        .rgba("color", &color);
    return true;
}

bool Light::registerScript(Level& level) {
    TableBuilder t = objectTable(level, name, table);
    t.text("name", &name)
        .boolean("shadow", &shadow)
        .integer("shadowQuality", &shadowQuality)
        .number("umbra", &umbra)
        .number("intensity", &intensity);
    if (spot) t.number("cone", &cone).number("spread", &spread);
    t.floats("falloff", {{"start", &falloffStart}, {"stop", &falloffStop}})
        .xyz("pos", &pos)
        .xyz("rot", &rot)
        .rgb("color", &color);
    return true;
}

bool Panel::registerScript(Level& level) {
    objectTable(level, name, table)
        .function("load", Panel::load)
        .function("loadMouseover", Panel::loadMouseover)
        .function("enableMouseover", Panel::enableMouseover)
        .function("disableMouseover", Panel::disableMouseover)
        .function("scissor", Panel::scissor)
        .function("scissorOff", Panel::scissorOff)
        .text("name", &name)
        .number("mouseoverFade", &mouseoverFade)
        .boolean("mouseover", &mouseover)
        .boolean("percent", &percent)
        .boolean("center", &center)
        .boolean("keepAspectRatio", &keepAspectRatio)
        .boolean("visible", &visible)
        .boolean("clickable", &clickable)
        .number("smartCenter", &smartCenter)
        .rgba("color", &color)
        .xy("pivot", &pivot)
        .xy("scale", &scale)
        .xyz("pos", &pos)
        .onlyZ("rot", &rot);
    return true;
}

bool VideoPanel::registerScript(Level& level) {
    objectTable(level, name, table)
        .function("load", VideoPanel::scriptLoad)
        .function("shader", VideoPanel::scriptShader)
        .function("shaderParameter", VideoPanel::scriptShaderParameter)
        .function("autoplay", VideoPanel::scriptAutoplay)
        .function("fps", VideoPanel::scriptFps)
        .function("frame", VideoPanel::scriptFrame)
        .text("name", &name)
        .boolean("percent", &percent)
        .boolean("visible", &visible)
        .rgba("color", &color)
        .xy("scale", &scale)
        .xyz("pos", &pos)
        .onlyZ("rot", &rot);
    return true;
}

bool Thumbnails::registerScript(Level& level) {
    objectTable(level, name, table)
        .function("storeVisibleSet", Thumbnails::storeVisibleSet)
        .function("restoreVisibleSet", Thumbnails::restoreVisibleSet)
        .function("clear", Thumbnails::clear)
        .function("currentlyVisible", Thumbnails::currentlyVisible)
        .function("getVisibleSet", Thumbnails::getVisibleSet)
        .function("isThumbVisible", Thumbnails::isThumbVisible)
        .function("add", Thumbnails::add)
        .number("thumbnailSize", &thumbnailSize)
        .text("name", &name)
        .boolean("visible", &visible)
        .integer("picsPerRow", &picsPerRow)
        .boolean("mouseover", &mouseover)
        .text("mouseoverThumbnail", &mouseoverThumbnail)
        .function("thumbPos", Thumbnails::thumbPos)
        .function("thumbScale", Thumbnails::thumbScale)
        .function("rotate", Thumbnails::rotate)
        .xy("scale", &scale)
        .xyz("pos", &pos)
        .onlyZ("rot", &rot);
    return true;
}

bool TextPanel::registerScript(Level& level) {
    objectTable(level, name, table)
        .function("font", TextPanel::scriptFont)
        .function("scissor", TextPanel::scriptScissor)
        .text("name", &name)
        .function("text", TextPanel::scriptText)
        .boolean("percent", &percent)
        .boolean("center", &center)
        .boolean("mouseover", &mouseover)
        .boolean("keepAspectRatio", &keepAspectRatio)
        .number("smartCenter", &smartCenter)
        .boolean("visible", &visible)
        .boolean("clickable", &clickable)
        .text("align", &align)
        .rgba("color", &color)
        .xy("scale", &scale)
        .xyz("pos", &pos);
    return true;
}

bool Particle::registerScript(Level& level) {
    objectTable(level, name, table)
        .number("life", &life)
        .number("lifeRandom", &lifeRandom)
        .number("number", &number)
        .text("type", &type)
        .text("name", &name)
        .text("orient", &orient)
        .number("ratio", &ratio)
        .boolean("visible", &visible)
        .function("load", Particle::load)
        .boolean("on", &on)
        .number("thickness", &thickness)
        .rgba("color", &color)
        .rgba("colorRandom", &colorRandom)
        .xyz("area", &area)
        .xyz("pos", &pos)
        .xyz("velocity", &velocity)
        .xyz("velocityRandom", &velocityRandom)
        .xyz("scale", &scale)
        .xyz("scaleBias", &scaleBias)
        .xyz("scaleRandom", &scaleRandom)
        .xyz("velocityJitterFreq", &velocityJitterFreq)
        .xyz("velocityJitterAmp", &velocityJitterAmp);
    return true;
}

bool Particle2d::registerScript(Level& level) {
    objectTable(level, name, table)
        .number("life", &life)
        .number("lifeRandom", &lifeRandom)
        .function("load", Particle2d::load)
        .integer("number", &number)
        .text("type", &type)
        .text("name", &name)
        .number("ratio", &ratio)
        .boolean("on", &on)
        .rgba("color", &color)
        .rgba("colorRandom", &colorRandom)
        .xy("area", &area)
        .xy("pos", &pos)
        .xy("velocity", &velocity)
        .xy("velocityRandom", &velocityRandom)
        .xy("scale", &scale)
        .xy("scaleBias", &scaleBias)
        .xy("scaleRandom", &scaleRandom)
        .xy("velocityJitterFreq", &velocityJitterFreq)
        .xy("velocityJitterAmp", &velocityJitterAmp);
    return true;
}

bool Panel::unregisterScript() {
    if (currentLevel) currentLevel->removeObjectTable(table);
    return true;
}

bool Instance::unregisterScript() {
    if (currentLevel) currentLevel->removeObjectTable(table);
    return true;
}
