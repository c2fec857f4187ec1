#include "ui/FontManager.h"

#include "script/Script.h"

// Seam: empty text and font tables.
bool FontManager::registerScript() {
    Script& script = Script::instance();
    return script.addTable("text") != nullptr && script.addTable("font") != nullptr;
}
