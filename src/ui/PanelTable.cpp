// The methods of a panel's script table: each reads its arguments, finds its panel (the one
// the table was built for, or the one the table's name names in the current Level) and calls
// the panel.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/MethodObject.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "ui/Panel.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

const char* const noName = "panel error (internal): no name given";

// A method's panel and whether its table gives a name; a table kept after its panel was
// deleted, renamed or left in another Level reaches no panel.
MethodObject<Panel> panelOf(ScriptArgs& args) { return methodObject(args, &Level::panelMap); }

// What a method does after its checks: go on, or stop the running chunk with an error.
enum class Outcome { Done, RaiseError };

Outcome loadCall(lua_State* L, Panel::Image kind) {
    ScriptArgs args(L);
    if (args.count() != 2) {
        report("Panel Error: Bad arguments");
        return Outcome::Done;
    }
    if (!args[1].isTable()) report("Panel error: bad arguments");
    if (!args[2].isString()) report("Panel error: bad arguments");
    const auto found = panelOf(args);
    if (!found.named) {
        report(noName);
        return Outcome::RaiseError;
    }
    if (found.object) found.object->loadImage(kind, Path(std::string(args[2].text())));
    return Outcome::Done;
}

// enableMouseover and disableMouseover: one argument, the table.
Panel* switchCallPanel(lua_State* L, const char* wrongCount) {
    ScriptArgs args(L);
    if (args.count() != 1) {
        report(wrongCount);
        return nullptr;
    }
    if (!args[1].isTable()) report("Panel error: bad arguments");
    const auto found = panelOf(args);
    if (!found.named) report(noName);
    return found.object;
}

Outcome scissorCall(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 5) {
        report("Panel Scissor Error: Bad arguments (should be accessed as a class and have 4 arguments)");
        return Outcome::Done;
    }
    if (!args[1].isTable()) {
        report("Panel Scissor Error: bad arguments (should be accessed as a class)");
        return Outcome::Done;
    }
    float box[4];
    for (int i = 2; i <= 5; ++i) {
        const ScriptValue value = args[i];
        if (!value.isNumber()) {
            report("Panel error: bad arguments");
            return Outcome::Done;
        }
        box[i - 2] = static_cast<float>(value.number());
    }
    const auto found = panelOf(args);
    if (!found.named) {
        report(noName);
        return Outcome::RaiseError;
    }
    if (Panel* panel = found.object)
        panel->setScissor(box[0], box[1], box[2], box[3]);
    return Outcome::Done;
}

}  // namespace

// Each method returns before raising, so that its arguments are freed first: the script
// error leaves the function without running destructors.
int Panel::load(lua_State* L) {
    if (loadCall(L, Image::Main) == Outcome::RaiseError) return luaL_error(L, "%s", noName);
    return 0;
}

int Panel::loadMouseover(lua_State* L) {
    if (loadCall(L, Image::Mouseover) == Outcome::RaiseError) {
        lua_pushstring(L, "LOL");
        return lua_error(L);
    }
    return 0;
}

int Panel::enableMouseover(lua_State* L) {
    if (Panel* panel = switchCallPanel(L, "Panel Error: Bad arguments")) panel->turnMouseoverOn();
    return 0;
}

int Panel::disableMouseover(lua_State* L) {
    if (Panel* panel = switchCallPanel(L, "Panel DisableMouseover Error: Bad arguments, should be 1"))
        panel->turnMouseoverOff();
    return 0;
}

int Panel::scissor(lua_State* L) {
    if (scissorCall(L) == Outcome::RaiseError) return luaL_error(L, "%s", noName);
    return 0;
}

int Panel::scissorOff(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1) {
        report("Panel Scissor Error: Bad arguments (should be accessed as a class and have 0 arguments)");
        return 0;
    }
    if (!args[1].isTable()) {
        report("Panel Scissor Error: bad arguments (should be accessed as a class)");
        return 0;
    }
    if (Panel* panel = panelOf(args).object) panel->clearScissor();
    return 0;
}
