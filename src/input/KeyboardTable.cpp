/*
 * Exposes the global `keyboard` to scripts as the table "keyboard". Registration hands over the
 * addresses of its fields, so Keyboard::update changes what scripts read by writing those fields,
 * with no further work here.
 */
#include "input/Keyboard.h"

#include "script/Script.h"

namespace {

// For the name "shift" this binds "shift", "shiftDown" and "shiftUp".
void bindFlags(Script& script, ScriptVariable* table, const std::string& name, KeyFlags& flags) {
    table->addBool(script, name, &flags.held);
    table->addBool(script, name + "Down", &flags.down);
    table->addBool(script, name + "Up", &flags.up);
}

}  // namespace

void registerKeyboardTable() {
    Script& script = Script::instance();
    ScriptVariable* table = script.addTable("keyboard");
    if (!table) return;
    Keyboard& k = keyboard;
    table->addString(script, "keyDown", &k.keyDown);
    table->addString(script, "keyDownExtended", &k.keyDownExtended);
    const std::pair<const char*, KeyFlags*> named[] = {
        {"enter", &k.enter},         {"space", &k.space},           {"backspace", &k.backspace},
        {"escape", &k.escape},       {"shift", &k.shift},           {"arrowDown", &k.arrowDown},
        {"arrowUp", &k.arrowUp},     {"arrowLeft", &k.arrowLeft},   {"arrowRight", &k.arrowRight},
        {"pageUp", &k.pageUp},       {"pageDown", &k.pageDown},     {"ctrl", &k.ctrl},
        {"tab", &k.tab},             {"home", &k.home},             {"endKey", &k.endKey},
    };
    for (const auto& [name, flags] : named) bindFlags(script, table, name, *flags);
    // Index 0 gives "a", "aDown" and "aUp", index 25 gives "z".
    for (int i = 0; i < 26; ++i) bindFlags(script, table, std::string(1, char('a' + i)), k.letters[i]);
    static const char* const digitNames[] = {"one", "two",   "three", "four", "five",
                                             "six", "seven", "eight", "nine"};
    // Zero has no entry, so digits[0] is "one"; digitNames must keep the order of
    // Keyboard::digits.
    for (int i = 0; i < 9; ++i) bindFlags(script, table, digitNames[i], k.digits[i]);
}
