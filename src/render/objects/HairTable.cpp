// The setObject, loadWindMap and loadDensityMap methods of a hair's script table.
#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "render/objects/HairMaps.h"
#include "scene/Level.h"
#include "scene/MethodObject.h"
#include "scene/objects/Hair.h"
#include "script/ScriptArgs.h"

namespace {

// The messages of one script method: for a wrong argument count, a wrong argument type and a table
// without a name.
struct MethodTexts {
    const char* count;
    const char* type;
    const char* noName;
};

void report(const char* text) { ScriptMessages::instance().add(text); }

// Reads (table, text), then gives the current Level's hair that the table's name entry names
// and the text to the worker.
template <typename Worker>
int hairMethod(lua_State* L, const MethodTexts& texts, Worker worker) {
    ScriptArgs args(L);
    // A colon call such as hair:loadWindMap(file) passes the table as argument 1, so a correct
    // call has two.
    if (args.count() != 2) {
        report(texts.count);
        return 0;
    }
    // A wrong type is reported but does not end the call; when argument 2 is no string, the worker
    // gets an empty text.
    if (!args[1].isTable()) report(texts.type);
    std::string text;
    if (!args[2].isString())
        report(texts.type);
    else
        text = args[2].text();
    const auto found = methodObject(args, &Level::hairMap);
    if (!found.named) {
        report(texts.noName);
        return 0;
    }
    // A name that matches no hair is passed over without a message.
    if (found.object) worker(*found.object, text);
    return 0;
}

constexpr MethodTexts setObjectTexts{"Hair setObject Error: Bad arguments, be sure to access as a class",
                                     "Hair setObject error: bad arguments, be sure to access as a class",
                                     "Hair setObject error (internal): no name given"};
constexpr MethodTexts mapTexts{"Hair LoadWindMap Error: Bad arguments, be sure to access as a class",
                               "Hair LoadWindMap Error: Bad arguments, be sure to access as a class",
                               "Particle2d error (internal): no name given"};

// Fills the map from an image file, or says that the file gave none, and why it did not open.
void readMap(const std::string& file, HairMap& map, const char* failure) {
    // An empty cause means none is known, and the message is then the failure text alone;
    // otherwise the cause follows it after a colon.
    std::string cause;
    if (!readHairMap(Path(file), map, cause))
        ScriptMessages::instance().add(cause.empty() ? std::string(failure) : failure + (": " + cause));
}

}  // namespace

// Follows the same steps as hairMethod, but also hands the current Level to the hair; that pointer
// is dereferenced only once a hair was found.
int hairSetObject(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 2) {
        report(setObjectTexts.count);
        return 0;
    }
    if (!args[1].isTable()) report(setObjectTexts.type);
    if (!args[2].isString()) report(setObjectTexts.type);
    const auto found = methodObject(args, &Level::hairMap);
    if (!found.named) {
        report(setObjectTexts.noName);
        return 0;
    }
    if (found.object) found.object->attachObject(*currentLevel, std::string(args[2].text()));
    return 0;
}

int hairLoadWindMap(lua_State* L) {
    return hairMethod(L, mapTexts, [](Hair& hair, const std::string& file) {
        // A failed load leaves the hair's earlier wind map in place, since readHairMap changes the
        // map only on success.
        readMap(file, hair.windMap, "error loading windmap");
    });
}

int hairLoadDensityMap(lua_State* L) {
    return hairMethod(L, mapTexts, [](Hair& hair, const std::string& file) {
        readMap(file, hair.densityMap, "error loading densitymap");
    });
}
