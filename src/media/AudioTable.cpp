#include <lua.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "media/Audio.h"
#include "media/AudioObject.h"
#include "script/EngineCalls.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

namespace {

void message(const char* text) { ScriptMessages::instance().add(text); }

constexpr const char* badArguments = "audio error: bad arguments";
const char* const asClass = "audio error: bad arguments, must be accessed as a class";
const char* const loopCount = "loop error: bad number of arguments";
const char* const loopNumber = "loop error: bad arguments, should be a number";

// The argument tests every sound method makes before its own.
struct Checks {
    size_t minArgs;
    size_t maxArgs;
    const char* countError;
    const char* tableError;
    bool reportsMissingId;
};

// The sound the method's table names, after the common tests; null when a test failed
// (its message given) or the id names no sound.
AudioObject* soundFor(ScriptArgs& args, const Checks& checks) {
    const size_t count = static_cast<size_t>(args.count());
    if (count < checks.minArgs || count > checks.maxArgs) {
        message(checks.countError);
        return nullptr;
    }
    lua_State* L = args.state();
    if (lua_type(L, 1) != LUA_TTABLE) {
        message(checks.tableError);
        return nullptr;
    }
    // The table's own id, read with the key the method carries (its upvalue): every call of
    // a sound's method takes this path.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_rawget(L, 1);
    const int type = lua_type(L, -1);
    const lua_Number own = lua_tonumber(L, -1);
    lua_pop(L, 1);
    if (type == LUA_TNUMBER) [[likely]]
        return audio.find(own);
    if (type != LUA_TNIL) return nullptr;
    // None of its own: what a listing of the table gives.
    static const ScriptKey idKey("id");
    const ScriptValue id = args[1].field(idKey);
    if (!id.present()) {
        if (checks.reportsMissingId) message("audio error(internal): bad id");
        return nullptr;
    }
    return id.isNumber() ? audio.find(id.number()) : nullptr;
}

constexpr size_t any = static_cast<size_t>(-1);
constexpr Checks action{1, any, badArguments, badArguments, false};
constexpr Checks valueOrNone{1, any, badArguments, badArguments, true};

// play, stop, pause and rewind.
template <void (AudioObject::*operation)()>
int soundAction(lua_State* L) {
    ScriptArgs args(L);
    if (AudioObject* sound = soundFor(args, action)) (sound->*operation)();
    return 0;
}

// A float of the sound read with no value, set with one (volume and fade).
template <float AudioObject::*field>
int soundFloat(lua_State* L) {
    ScriptArgs args(L);
    AudioObject* sound = soundFor(args, valueOrNone);
    if (sound == nullptr) return 0;
    if (args.count() == 1) {
        pushFloat(L, sound->*field);
        return 1;
    }
    if (!args[2].isNumber()) {
        message(loopNumber);
        return 0;
    }
    sound->*field = static_cast<float>(args[2].number());
    return 0;
}

int soundVolume(lua_State* L) {
    ScriptArgs args(L);
    AudioObject* sound = soundFor(args, valueOrNone);
    if (sound == nullptr) return 0;
    if (args.count() == 1) {
        pushFloat(L, sound->volume);
        return 1;
    }
    const ScriptValue value = args[2];
    if (!value.isNumber()) {
        message(loopNumber);
        return 0;
    }
    const float target = static_cast<float>(value.number());
    if (sound->fadeTime > 0.0f) {
        // The ramp starts from the volume before the call unless one is running.
        if (sound->rampVolume == -1.0f) sound->rampVolume = sound->volume;
        sound->rampTarget = target;
    }
    sound->volume = target;
    return 0;
}

int soundOffset(lua_State* L) {
    ScriptArgs args(L);
    AudioObject* sound = soundFor(args, valueOrNone);
    if (sound == nullptr) return 0;
    if (args.count() == 1) {
        pushFloat(L, sound->getOffset());
        return 1;
    }
    if (!args[2].isNumber()) {
        message(loopNumber);
        return 0;
    }
    sound->setOffset(static_cast<float>(args[2].number()));
    return 0;
}

int soundState(lua_State* L) {
    ScriptArgs args(L);
    AudioObject* sound = soundFor(args, {1, 1, badArguments, badArguments, true});
    if (sound == nullptr) return 0;
    return pushString(L, sound->stateName()) ? 1 : 0;
}

// Reads (no value) or sets (x, y, z) the position; true when it was read into `position`.
bool soundPosCall(lua_State* L, Vector3& position) {
    ScriptArgs args(L);
    if (args.count() != 1 && args.count() != 4) {
        message("audio error: bad arguments, must be accessed as a class, and (x,y,z)");
        return false;
    }
    AudioObject* sound = soundFor(args, valueOrNone);
    if (sound == nullptr) return false;
    if (args.count() == 1) {
        position = sound->position;
        return true;
    }
    for (int i = 2; i <= 4; ++i) {
        if (!args[i].isNumber()) {
            message(loopNumber);
            return false;
        }
    }
    sound->position.set(static_cast<float>(args[2].number()), static_cast<float>(args[3].number()),
                        static_cast<float>(args[4].number()));
    return false;
}

// The table is pushed after the arguments are gone (see ScriptResults.h).
int soundPos(lua_State* L) {
    Vector3 p;
    if (!soundPosCall(L, p)) return 0;
    pushNumberTable(L, {{"x", p.x}, {"y", p.y}, {"z", p.z}});
    return 1;
}

int soundLoop(lua_State* L) {
    ScriptArgs args(L);
    AudioObject* sound = soundFor(args, {1, 2, loopCount, "loop error: bad arguments, must be accessed as a class", false});
    if (sound == nullptr) return 0;
    if (args.count() == 1) {
        pushBoolean(L, sound->loop);
        return 1;
    }
    if (!args[2].isBoolean()) {
        message("loop error: bad arguments");
        return 0;
    }
    sound->loop = args[2].boolean();
    return 0;
}

int soundDirectional(lua_State* L) {
    ScriptArgs args(L);
    AudioObject* sound = soundFor(args, {1, 2, badArguments, asClass, false});
    if (sound == nullptr) return 0;
    if (args.count() == 1) {
        pushBoolean(L, sound->directional);
        return 1;
    }
    if (!args[2].isBoolean()) {
        message("audio error: bad arguments, should be BOOL");
        return 0;
    }
    if (sound->stereo) {
        // OpenAL places only mono sounds.
        sound->directional = false;
        if (args[2].boolean()) {
            ScriptMessages::instance().add("audio error [" + sound->file.relative() +
                                           "]: stereo sound files can't be directional.");
        }
    } else {
        sound->directional = args[2].boolean();
    }
    return 0;
}

int soundRange(lua_State* L) {
    ScriptArgs args(L);
    AudioObject* sound = soundFor(args, {1, 2, loopCount, badArguments, args.count() == 2});
    if (sound == nullptr) return 0;
    if (args.count() == 1) {
        pushFloat(L, sound->range);
        return 1;
    }
    if (!args[2].isNumber()) {
        message("audio error: bad arguments, should be a number");
        return 0;
    }
    sound->range = static_cast<float>(args[2].number());
    return 0;
}

int soundPitch(lua_State* L) {
    ScriptArgs args(L);
    AudioObject* sound = soundFor(args, {2, 2, badArguments, asClass, false});
    if (sound == nullptr) return 0;
    if (!args[2].isNumber()) {
        message("audio error: bad arguments, should be number");
        return 0;
    }
    sound->pitch = static_cast<float>(args[2].number());
    return 0;
}

int soundLength(lua_State* L) {
    ScriptArgs args(L);
    AudioObject* sound = soundFor(args, {1, 1, loopCount, badArguments, false});
    if (sound == nullptr) return 0;
    pushFloat(L, sound->length);
    return 1;
}

const std::pair<const char*, lua_CFunction> soundMethods[] = {
    {"play", soundAction<&AudioObject::startPlayback>},
    {"fade", soundFloat<&AudioObject::fadeTime>},
    {"offset", soundOffset},
    {"pause", soundAction<&AudioObject::pausePlayback>},
    {"stop", soundAction<&AudioObject::stopPlayback>},
    {"rewind", soundAction<&AudioObject::rewindPlayback>},
    {"loop", soundLoop},
    {"volume", soundVolume},
    {"directional", soundDirectional},
    {"range", soundRange},
    {"pitch", soundPitch},
    {"pos", soundPos},
    {"length", soundLength},
    {"state", soundState},
};

// The sound's table is made after the file name is gone (see ScriptResults.h).
int audioLoad(lua_State* L) {
    // Anything but a text (or a number, taken as its text) is the script's own error,
    // raised before any object of this frame exists.
    luaL_checkstring(L, 1);
    int id;
    {
        const std::string file = lua_tostring(L, 1);
        id = Audio::loadFile(Path(file));
    }
    if (id == -1) {
        message("error loading");
        return 0;
    }
    pushNumberTable(L, {{"id", static_cast<float>(id)}});
    for (const auto& [name, function] : soundMethods) {
        lua_pushstring(L, name);
        lua_pushliteral(L, "id");
        pushEngineFunction(L, function, 1);
        lua_rawset(L, -3);
    }
    return 1;
}

int audioListActive(lua_State*) {
    for (size_t slot = 0; slot < audio.priorities.size(); ++slot) {
        const float priority = audio.priorities[slot];
        if (priority <= 0.0f) continue;
        // Slot i was made with sound i; a slot without such a sound names no file.
        const AudioObject* sound = audio.find(static_cast<int64_t>(slot));
        std::ostringstream line;
        line << (sound != nullptr ? sound->file.relative() : std::string()) << " " << priority;
        ScriptMessages::instance().note(line.str());
    }
    return 0;
}

}  // namespace

void Audio::registerScript() {
    Script& script = Script::instance();
    ScriptVariable* table = script.addTable("audio");
    if (table == nullptr) return;
    table->addFloat(script, "volume", &audio.masterVolume);
    table->addFunction(script, "load", audioLoad);
    table->addFunction(script, "listActive", audioListActive);
}
