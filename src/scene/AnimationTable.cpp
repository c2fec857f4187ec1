// The animation table: per-object play and rewind, per-object readers, and the All forms
// that work on every curve of one animation name in the current Level.
#include <lua.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "core/ScriptMessages.h"
#include "scene/Animation.h"
#include "scene/AnimationCurve.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Null.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "script/ScriptResults.h"

namespace {

void message(const std::string& text) { ScriptMessages::instance().add(text); }

// The object of that name, without entering the name in the map.
template <typename T>
T* lookUp(const NameMap<T>& map, std::string_view name) {
    return map.find(name);
}

// Every curve of the current Level's polymeshes, chain roots, bones, effectors and nulls
// that bears the animation name, in that order.
template <typename Change>
void forEachNamedCurve(std::string_view animation, Change change) {
    Level* level = currentLevel;
    if (!level) return;
    const auto visit = [&](std::vector<AnimationCurve>& curves) {
        for (AnimationCurve& curve : curves)
            if (curve.name == animation) change(curve);
    };
    for (PolyMesh* mesh : level->polyMeshes) visit(mesh->curves);
    for (ChainRoot* root : level->chainRoots) visit(root->curves);
    for (Bone* bone : level->bones) visit(bone->curves);
    for (Effector* effector : level->effectors) visit(effector->curves);
    for (Null* null : level->nulls) visit(null->curves);
}

// play and rewind: every curve of one polymesh that is not static.
template <typename Change>
int changeMeshCurves(lua_State* L, const char* countError, Change change) {
    ScriptArgs args(L);
    if (args.count() != 1) {
        message(countError);
        return 0;
    }
    if (!args[1].isString() || !currentLevel) return 0;
    PolyMesh* mesh = lookUp(currentLevel->polyMeshMap, args[1].text());
    if (!mesh) return 0;
    if (mesh->flags & PolyMesh::flagStatic) {
        message("error, object '" + mesh->name + "' is static, so animation cannot be displayed");
        return 0;
    }
    for (AnimationCurve& curve : mesh->curves) change(curve);
    return 0;
}

int play(lua_State* L) {
    return changeMeshCurves(L, "Animation Play Error: bad arguments", [](AnimationCurve& c) { c.playing = true; });
}

int rewind(lua_State* L) {
    return changeMeshCurves(L, "Animation Restart Error: bad arguments", [](AnimationCurve& c) { c.frame = 0.0f; });
}

// The first curve named `animation` of the polymesh, effector, bone or chain root of that
// name, the maps asked in that order.
AnimationCurve* findCurve(std::string_view object, std::string_view animation, bool& objectFound) {
    objectFound = false;
    std::vector<AnimationCurve>* curves = nullptr;
    Level* level = currentLevel;
    if (!level) return nullptr;
    if (PolyMesh* mesh = lookUp(level->polyMeshMap, object)) curves = &mesh->curves;
    else if (Effector* effector = lookUp(level->effectorMap, object)) curves = &effector->curves;
    else if (Bone* bone = lookUp(level->boneMap, object)) curves = &bone->curves;
    else if (ChainRoot* root = lookUp(level->chainRootMap, object)) curves = &root->curves;
    if (!curves) return nullptr;
    objectFound = true;
    for (AnimationCurve& curve : *curves)
        if (curve.name == animation) return &curve;
    return nullptr;
}

// The readers: (object name, animation name) -> one value of the first curve found. The
// value is pushed while the arguments live: a number or a boolean allocates nothing, and a
// text goes through the protected push (see ScriptResults.h); `push` says whether it pushed.
template <typename Push>
int readCurve(lua_State* L, const char* typeError, const char* notFound, Push push) {
    ScriptArgs args(L);
    if (args.count() != 2) return 0;
    if (!args[1].isString() || !args[2].isString()) {
        message(typeError);
        return 0;
    }
    bool objectFound = false;
    AnimationCurve* curve = findCurve(args[1].text(), args[2].text(), objectFound);
    if (!objectFound) {
        message(notFound);
        return 0;
    }
    if (!curve) return 0;
    return push(L, *curve) ? 1 : 0;
}

constexpr const char* stateError = "state argument error";
constexpr const char* stateNotFound = "state err, obj not found";

int loop(lua_State* L) {
    return readCurve(L, "anim argument error", "anim obj not found", [](lua_State* S, const AnimationCurve& c) {
        pushBoolean(S, c.loop);
        return true;
    });
}

template <float AnimationCurve::*field>
int readFloat(lua_State* L) {
    return readCurve(L, stateError, stateNotFound, [](lua_State* S, const AnimationCurve& c) {
        pushFloat(S, c.*field);
        return true;
    });
}

int state(lua_State* L) {
    return readCurve(L, stateError, stateNotFound, [](lua_State* S, const AnimationCurve& c) {
        if (c.playing) return pushString(S, "playing");
        if (c.frame != 0.0f && c.frame != c.startFrame) return pushString(S, "paused");
        return pushString(S, "stopped");
    });
}

// playAll, pauseAll and rewindAll: ([animation name]).
template <typename Change>
int changeAll(lua_State* L, const char* countError, Change change) {
    ScriptArgs args(L);
    if (args.count() > 1) {
        message(countError);
        return 0;
    }
    std::string_view animation = "default";
    if (args[1].isString()) animation = args[1].text();
    forEachNamedCurve(animation, change);
    return 0;
}

constexpr const char* playAllError = "Animation Play All Error: bad arguments";
constexpr const char* restartAllError = "Animation Restart All Error: bad arguments";

int playAll(lua_State* L) {
    return changeAll(L, playAllError, [](AnimationCurve& c) {
        c.playing = true;
        c.frame = c.startFrame;
    });
}

int pauseAll(lua_State* L) {
    return changeAll(L, playAllError, [](AnimationCurve& c) { c.playing = false; });
}

int rewindAll(lua_State* L) {
    return changeAll(L, restartAllError, [](AnimationCurve& c) { c.frame = 0.0f; });
}

// fpsAll, frameAll, blendAll and loopAll: (value) or (animation name, value).
template <typename T, T AnimationCurve::*field>
int setAll(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() == 0 || args.count() > 2) {
        message(restartAllError);
        return 0;
    }
    constexpr bool isSwitch = std::is_same_v<T, bool>;
    const auto holdsValue = [](const ScriptValue& arg) { return isSwitch ? arg.isBoolean() : arg.isNumber(); };
    const auto valueOf = [](const ScriptValue& arg) {
        if constexpr (isSwitch) return arg.boolean();
        else return static_cast<float>(arg.number());
    };
    std::string_view animation = "default";
    T value{};
    if (args.count() == 1) {
        if (!holdsValue(args[1])) return 0;
        value = valueOf(args[1]);
    } else {
        if (args[1].isString()) animation = args[1].text();
        if (holdsValue(args[2])) value = valueOf(args[2]);
    }
    forEachNamedCurve(animation, [&](AnimationCurve& c) { c.*field = value; });
    return 0;
}

// fps and pause accept anything and change nothing.
int acceptAnything(lua_State*) { return 0; }

const std::pair<const char*, lua_CFunction> animationFunctions[] = {
    {"play", play},
    {"playAll", playAll},
    {"rewind", rewind},
    {"rewindAll", rewindAll},
    {"fps", acceptAnything},
    {"fpsAll", setAll<float, &AnimationCurve::fps>},
    {"loop", loop},
    {"loopAll", setAll<bool, &AnimationCurve::loop>},
    {"blend", readFloat<&AnimationCurve::blend>},
    {"blendAll", setAll<float, &AnimationCurve::blend>},
    {"pause", acceptAnything},
    {"pauseAll", pauseAll},
    {"frame", readFloat<&AnimationCurve::frame>},
    {"frameAll", setAll<float, &AnimationCurve::frame>},
    {"startFrame", readFloat<&AnimationCurve::startFrame>},
    {"endFrame", readFloat<&AnimationCurve::endFrame>},
    {"state", state},
};

}  // namespace

void registerAnimationTable() {
    Script& script = Script::instance();
    ScriptVariable* table = script.addTable("animation");
    if (!table) return;
    for (const auto& [name, function] : animationFunctions) table->addFunction(script, name, function);
}
