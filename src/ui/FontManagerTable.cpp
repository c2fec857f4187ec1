#include <cstdio>

#include "core/ScriptMessages.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "ui/FontManager.h"

namespace {

// An argument as a text: a string, or a number in the script language's own form; any
// other value (or none) counts as the empty text.
std::string textArgument(ScriptArgs& args, int position) {
    const ScriptValue value = args[position];
    if (value.isString()) return std::string(value.text());
    if (value.isNumber()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.14g", value.number());
        return text;
    }
    return std::string();
}

int textLoadFont(lua_State* L) {
    ScriptArgs args(L);
    fontManager.loadFont(textArgument(args, 1), Path(textArgument(args, 2)));
    return 0;
}

int textDefaultFont(lua_State* L) {
    ScriptArgs args(L);
    // A name no font bears is entered with index 0: it selects font 0 from then on.
    fontManager.setDefaultFont(fontManager.fontNames.get(textArgument(args, 1)));
    return 0;
}

using Measure = Vector2 (FontManager::*)(int, const std::string&);

// The result is pushed after the arguments are gone: a push can run a finalizer that
// raises, which must find no C++ object in this frame.
int measure(lua_State* L, Measure how) {
    Vector2 size;
    {
        ScriptArgs args(L);
        const std::string name = textArgument(args, 1);
        if (!fontManager.fontNames.contains(name)) {
            ScriptMessages::instance().add("getSize error: font '" + name + "' not found.");
            return 0;
        }
        size = (fontManager.*how)(fontManager.fontNames.get(name), textArgument(args, 2));
    }
    pushNumberTable(L, {{"x", size.x}, {"y", size.y}});
    return 1;
}

int textGetDisplacement(lua_State* L) { return measure(L, &FontManager::getDisplacement); }
int textGetSize(lua_State* L) { return measure(L, &FontManager::getSize); }
int textGetSizeSmart(lua_State* L) { return measure(L, &FontManager::getSizeSmart); }

}  // namespace

void FontManager::registerScript() {
    Script& script = Script::instance();
    if (ScriptVariable* text = script.addTable("text")) {
        const std::pair<const char*, lua_CFunction> functions[] = {
            {"loadFont", textLoadFont},
            {"defaultFont", textDefaultFont},
            {"getDisplacement", textGetDisplacement},
            {"getSize", textGetSize},
            {"getSizeSmart", textGetSizeSmart},
        };
        for (const auto& [name, function] : functions) text->addFunction(script, name, function);
    }
    fontManager.fontTable = script.addTable("font");
}

void FontManager::bindFontProperties(int index) {
    Font* f = font(index);
    if (!f || !fontTable) return;
    Script& script = Script::instance();
    ScriptVariable* table = fontTable->addTable(script, f->name);
    if (!table) return;
    if (f->bitmap != 1) table->addUnsigned(script, "size", &f->size);
    table->addFloat(script, "leading", &f->leading);
    table->addFloat(script, "spacing", &f->spacing);
}

void FontManager::rebindFontProperties(int index) {
    const Font* f = font(index);
    if (!f || !fontTable) return;
    if (ScriptVariable* bound = fontTable->findChild(f->name)) Script::instance().removeVariable(bound);
    bindFontProperties(index);
}
