// The methods of a panel's script table: each reads its arguments, finds its panel through
// the table's name in the current Level and calls the panel.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "script/Script.h"
#include "ui/Panel.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

const char* const noName = "panel error (internal): no name given";

std::string nameOf(const ScriptVariable& table) {
    const ScriptVariable* name = table.findChild("name");
    return name && name->isString() ? name->stringValue : std::string();
}

// The current Level's panel of that name, or null: a table kept after its panel was
// deleted, renamed or left in another Level reaches no panel and adds no map entry.
Panel* panelNamed(const std::string& name) {
    if (!currentLevel || !currentLevel->panelMap.contains(name)) return nullptr;
    return currentLevel->panelMap.get(name);
}

// What a method does after its checks: go on, or stop the running chunk with an error.
enum class Outcome { Done, RaiseError };

Outcome loadCall(lua_State* L, Panel::Image kind) {
    const std::vector<ScriptVariable> args = Script::instance().getMethodArgs(L);
    if (args.size() != 2) {
        report("Panel Error: Bad arguments");
        return Outcome::Done;
    }
    std::string name;
    if (args[0].isTable())
        name = nameOf(args[0]);
    else
        report("Panel error: bad arguments");
    std::string file;
    if (args[1].isString())
        file = args[1].stringValue;
    else
        report("Panel error: bad arguments");
    if (name.empty()) {
        report(noName);
        return Outcome::RaiseError;
    }
    if (Panel* panel = panelNamed(name)) panel->loadImage(kind, Path(file));
    return Outcome::Done;
}

// enableMouseover and disableMouseover: one argument, the table.
Panel* switchCallPanel(lua_State* L, const char* wrongCount) {
    const std::vector<ScriptVariable> args = Script::instance().getMethodArgs(L);
    if (args.size() != 1) {
        report(wrongCount);
        return nullptr;
    }
    std::string name;
    if (args[0].isTable())
        name = nameOf(args[0]);
    else
        report("Panel error: bad arguments");
    if (name.empty()) {
        report(noName);
        return nullptr;
    }
    return panelNamed(name);
}

Outcome scissorCall(lua_State* L) {
    const std::vector<ScriptVariable> args = Script::instance().getMethodArgs(L);
    if (args.size() != 5) {
        report("Panel Scissor Error: Bad arguments (should be accessed as a class and have 4 arguments)");
        return Outcome::Done;
    }
    if (!args[0].isTable()) {
        report("Panel Scissor Error: bad arguments (should be accessed as a class)");
        return Outcome::Done;
    }
    for (size_t i = 1; i < 5; ++i)
        if (!args[i].isNumber()) {
            report("Panel error: bad arguments");
            return Outcome::Done;
        }
    const std::string name = nameOf(args[0]);
    if (name.empty()) {
        report(noName);
        return Outcome::RaiseError;
    }
    if (Panel* panel = panelNamed(name))
        panel->setScissor(static_cast<float>(args[1].value.number), static_cast<float>(args[2].value.number),
                          static_cast<float>(args[3].value.number), static_cast<float>(args[4].value.number));
    return Outcome::Done;
}

}  // namespace

// Each method returns before raising, so that its argument list is freed first: the
// script error leaves the function without running destructors.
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
    const std::vector<ScriptVariable> args = Script::instance().getMethodArgs(L);
    if (args.size() != 1) {
        report("Panel Scissor Error: Bad arguments (should be accessed as a class and have 0 arguments)");
        return 0;
    }
    if (!args[0].isTable()) {
        report("Panel Scissor Error: bad arguments (should be accessed as a class)");
        return 0;
    }
    if (Panel* panel = panelNamed(nameOf(args[0]))) panel->clearScissor();
    return 0;
}
