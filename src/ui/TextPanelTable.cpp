// The methods of a text panel's script table: each reads its arguments, finds its panel
// through the table's name in the current Level, calls the panel and pushes the result.
#include <cstdio>

#include "core/ScriptMessages.h"
#include "core/TextUtils.h"
#include "scene/Level.h"
#include "script/Script.h"
#include "ui/FontManager.h"
#include "ui/TextPanel.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

// The "name" entry of a method's own table; "" when it has none.
std::string nameOf(const ScriptVariable& table) {
    const ScriptVariable* name = table.findChild("name");
    return name && name->isString() ? name->stringValue : std::string();
}

// The current Level's text panel of that name, or null: a table kept after its Level
// changed, or whose name entry was changed, reaches no panel.
TextPanel* panelNamed(const std::string& name) {
    if (!currentLevel || !currentLevel->textPanelMap.contains(name)) return nullptr;
    return currentLevel->textPanelMap.get(name);
}

// The first font name, in name order, entered for the index.
const std::string* fontNameOf(int index) {
    for (const auto& [name, entry] : fontManager.fontNames)
        if (entry == index) return &name;
    return nullptr;
}

// Reads and applies scissor(x, y, w, h). False when the script must be stopped.
bool scissorCall(const std::vector<ScriptVariable>& args) {
    if (args.size() != 5) {
        report("Panel Scissor Error: Bad arguments (should be accessed as a class and have 4 arguments)");
        return true;
    }
    if (!args[0].isTable()) {
        report("Panel Scissor Error: bad arguments (should be accessed as a class)");
        return true;
    }
    for (size_t i = 1; i < 5; ++i)
        if (!args[i].isNumber()) {
            report("Panel error: bad arguments");
            return true;
        }
    const std::string name = nameOf(args[0]);
    if (name.empty()) {
        report("panel error (internal): no name given");
        return false;
    }
    if (TextPanel* panel = panelNamed(name))
        panel->setScissor(static_cast<float>(args[1].value.number), static_cast<float>(args[2].value.number),
                          static_cast<float>(args[3].value.number), static_cast<float>(args[4].value.number));
    return true;
}

}  // namespace

int TextPanel::scriptScissor(lua_State* L) {
    bool keepRunning;
    {
        // The argument list is gone before the script error below leaves this function.
        keepRunning = scissorCall(Script::instance().getMethodArgs(L));
    }
    if (!keepRunning) return luaL_error(L, "panel error (internal): no name given");
    return 0;
}

int TextPanel::scriptText(lua_State* L) {
    const std::vector<ScriptVariable> args = Script::instance().getMethodArgs(L);
    if (args.size() != 1 && args.size() != 2) {
        report("TextPanel:text() Error: Bad arguments.  There should be 1 or 2 arguments, but there was " +
               std::to_string(args.size()));
        return 0;
    }
    if (!args[0].isTable()) {
        report("TextPanel text() error: bad arguments, should be accessed as a class");
        return 0;
    }
    const std::string name = nameOf(args[0]);
    if (name.empty()) {
        report("TextPanel error (internal): no name given");
        return 0;
    }
    TextPanel* panel = panelNamed(name);
    if (args.size() == 1) {
        if (!panel) return 0;
        return pushString(L, panel->text) ? 1 : 0;
    }
    std::string newText;
    if (args[1].isString()) {
        newText = args[1].stringValue;
    } else if (args[1].isNumber()) {
        newText = doubleToString(args[1].value.number);
    } else {
        report("TextPanel error: bad arguments, could not convert type");
    }
    if (panel) panel->setText(newText);
    return 0;
}

int TextPanel::scriptFont(lua_State* L) {
    const std::vector<ScriptVariable> args = Script::instance().getMethodArgs(L);
    if (args.size() != 1 && args.size() != 2) {
        report("TextPanel Error: Bad arguments");
        return 0;
    }
    std::string name;
    if (args[0].isTable())
        name = nameOf(args[0]);
    else
        report("TextPanel error: bad arguments");
    if (args.size() == 1) {
        const TextPanel* panel = panelNamed(name);
        const std::string* fontName = panel ? fontNameOf(panel->font) : nullptr;
        if (!fontName) return 0;
        return pushString(L, *fontName) ? 1 : 0;
    }
    std::string fontName;
    if (args[1].isString())
        fontName = args[1].stringValue;
    else
        report("TextPanel error: bad arguments");
    if (name.empty()) {
        report("TextPanel error (internal): no name given");
        return 0;
    }
    if (TextPanel* panel = panelNamed(name)) panel->setFont(fontName);
    return 0;
}
