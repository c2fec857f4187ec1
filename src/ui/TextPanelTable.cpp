// The methods of a text panel's script table: each reads its arguments, finds its panel (the
// one the table was built for, or the one the table's name names in the current Level),
// calls the panel and pushes the result.
#include <cstdio>

#include "core/ScriptMessages.h"
#include "core/TextUtils.h"
#include "scene/Level.h"
#include "scene/MethodObject.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "ui/FontManager.h"
#include "ui/TextPanel.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

// A method's panel and whether its table gives a name; a table kept after its panel was
// deleted, renamed or left in another Level reaches no panel.
MethodObject<TextPanel> panelOf(ScriptArgs& args) { return methodObject(args, &Level::textPanelMap); }

// The first font name, in name order, entered for the index.
const std::string* fontNameOf(int index) {
    for (const auto& [name, entry] : fontManager.fontNames)
        if (entry == index) return &name;
    return nullptr;
}

// Reads and applies scissor(x, y, w, h). False when the script must be stopped.
bool scissorCall(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 5) {
        report("Panel Scissor Error: Bad arguments (should be accessed as a class and have 4 arguments)");
        return true;
    }
    if (!args[1].isTable()) {
        report("Panel Scissor Error: bad arguments (should be accessed as a class)");
        return true;
    }
    float box[4];
    for (int i = 2; i <= 5; ++i) {
        const ScriptValue value = args[i];
        if (!value.isNumber()) {
            report("Panel error: bad arguments");
            return true;
        }
        box[i - 2] = static_cast<float>(value.number());
    }
    const auto found = panelOf(args);
    if (!found.named) {
        report("panel error (internal): no name given");
        return false;
    }
    if (TextPanel* panel = found.object)
        panel->setScissor(box[0], box[1], box[2], box[3]);
    return true;
}

}  // namespace

int TextPanel::scriptScissor(lua_State* L) {
    // The arguments are gone before the script error below leaves this function.
    if (!scissorCall(L)) return luaL_error(L, "panel error (internal): no name given");
    return 0;
}

int TextPanel::scriptText(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1 && args.count() != 2) {
        report("TextPanel:text() Error: Bad arguments.  There should be 1 or 2 arguments, but there was " +
               std::to_string(args.count()));
        return 0;
    }
    if (!args[1].isTable()) {
        report("TextPanel text() error: bad arguments, should be accessed as a class");
        return 0;
    }
    const auto found = panelOf(args);
    if (!found.named) {
        report("TextPanel error (internal): no name given");
        return 0;
    }
    TextPanel* panel = found.object;
    if (args.count() == 1) {
        if (!panel) return 0;
        return pushString(L, panel->text) ? 1 : 0;
    }
    const ScriptValue value = args[2];
    std::string newText;
    if (value.isString()) {
        newText = value.text();
    } else if (value.isNumber()) {
        newText = doubleToString(value.number());
    } else {
        report("TextPanel error: bad arguments, could not convert type");
    }
    if (panel) panel->setText(newText);
    return 0;
}

int TextPanel::scriptFont(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1 && args.count() != 2) {
        report("TextPanel Error: Bad arguments");
        return 0;
    }
    if (!args[1].isTable()) report("TextPanel error: bad arguments");
    const auto found = panelOf(args);
    if (args.count() == 1) {
        const std::string* fontName = found.object ? fontNameOf(found.object->font) : nullptr;
        if (!fontName) return 0;
        return pushString(L, *fontName) ? 1 : 0;
    }
    const ScriptValue fontName = args[2];
    if (!fontName.isString()) report("TextPanel error: bad arguments");
    if (!found.named) {
        report("TextPanel error (internal): no name given");
        return 0;
    }
    if (TextPanel* panel = found.object) panel->setFont(std::string(fontName.text()));
    return 0;
}
