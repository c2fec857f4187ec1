/*
 * Fills the two script tables through which scripts and the Hardware record meet. The table
 * hardware binds live fields of the record by address and adds the display modes, a screen mode
 * check and the compatibility tree, keyed by os, vendor and renderer. The table hardwarehack is
 * bound to the record's hack fields. Hardware::detect runs script text that reads the tree and
 * assigns the resolved entry to hardwarehack, so both tables must be registered before it runs.
 */
#include <map>
#include <string>

#include "core/GLWindow.h"
#include "core/Numbers.h"
#include "core/ScriptMessages.h"
#include "render/device/Hardware.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

// The table is pushed after the arguments are gone (see ScriptResults.h).
int hardwareValidateScreenMode(lua_State* L) {
    ScreenMode mode;
    {
        ScriptArgs args(L);
        // The count is tested first, so the three arguments are read only when they are there. A
        // refused call adds a message and returns no value to the script.
        if (args.count() != 3 || !args[1].isNumber() || !args[2].isNumber() || !args[3].isNumber()) {
            ScriptMessages::instance().add("validateScreenMode error: bad arguments");
            return 0;
        }
        mode = validateScreenMode(clampedInt(args[1].number()), clampedInt(args[2].number()),
                                  clampedInt(args[3].number()));
    }
    pushNumberTable(L, {{"x", static_cast<float>(mode.width)},
                        {"y", static_cast<float>(mode.height)},
                        {"bitDepth", static_cast<float>(mode.bitsPerPixel)}});
    return 1;
}

namespace {

// One leaf of the compatibility tree: its three keys and the values stored under them.
// nvidiaMixers picks which of the two program lists below fills the six mixer fields.
struct CompatibilityRow {
    const char* os;
    const char* vendor;
    const char* renderer;
    bool slowTextureLevel;
    bool shaders;
    bool nvidiaMixers;
};

// Hardware::detect looks up each level by exact key and takes "all" when the key is absent, so
// every vendor table needs an "all" renderer row. On the windows branch the vendor text "Intel"
// ends at the last row, whose shaders = false makes detect switch the program stages off.
const CompatibilityRow compatibilityDefaults[] = {
    {"all", "all", "all", false, true, false},
    {"all", "NVIDIA Corporation", "all", false, true, true},
    {"windows", "all", "all", false, true, false},
    {"windows", "ATI Technologies Inc.", "all", false, true, false},
    {"windows", "NVIDIA Corporation", "all", false, true, true},
    {"windows", "Intel", "all", true, false, false},
};

// Entry i names the field that entry i of either list below fills, and registerHardwareTables
// lists the addresses of the hack strings in this same order. Reordering one array means
// reordering all of them.
const char* const mixerFields[] = {"mixer1_hardware_vp", "mixer2_hardware_vp", "mixer3_hardware_vp",
                                   "mixer1_fp",          "mixer2_fp",          "mixer3_fp"};
const char* const genericMixers[] = {"shaders/mixer1_hardware.vp", "shaders/mixer2_hardware.vp",
                                     "shaders/mixer3_hardware.vp", "shaders/mixer1.fp",
                                     "shaders/mixer2.fp",          "shaders/mixer3.fp"};
const char* const nvidiaMixers[] = {"shaders/mixer1_hardware_nvidia.vp", "shaders/mixer2_hardware_nvidia.vp",
                                    "shaders/mixer3_hardware_nvidia.vp", "shaders/mixer1_nvidia.fp",
                                    "shaders/mixer2_nvidia.fp",          "shaders/mixer3_nvidia.fp"};

void registerScreenModes(Script& script, ScriptVariable* hardwareTable) {
    ScriptVariable* list = hardwareTable->addTable(script, "screenModes");
    if (!list) return;
    const std::vector<DisplayMode> modes = listDisplayModes();
    for (std::size_t i = 0; i < modes.size(); ++i) {
        // Lua lists count from 1, so modes[0] becomes screenModes[1]. A mode whose element cannot
        // be made is skipped, and the later ones keep their own numbers.
        ScriptVariable* element = list->addElement(script, static_cast<int>(i + 1));
        if (!element) continue;
        if (ScriptVariable* size = element->addTable(script, "size")) {
            size->addUnsignedConstant(script, "x", static_cast<unsigned>(modes[i].width));
            size->addUnsignedConstant(script, "y", static_cast<unsigned>(modes[i].height));
        }
        element->addUnsignedConstant(script, "bitDepth", static_cast<unsigned>(modes[i].bitsPerPixel));
        element->addUnsignedConstant(script, "refreshRate", static_cast<unsigned>(modes[i].frequency));
    }
}

void registerCompatibility(Script& script, ScriptVariable* hardwareTable) {
    ScriptVariable* compatibility = hardwareTable->addTable(script, "compatibility");
    if (!compatibility) return;
    // A table added twice under one name would replace the first: each os and vendor table
    // is made once and reused by the later rows.
    std::map<std::string, ScriptVariable*> made;
    const auto tableUnder = [&](ScriptVariable* parent, const std::string& key, const std::string& name) {
        // This is a reference into the map, so a new table is stored under its key at once. If
        // addTable gives null, the next row with that key tries again.
        ScriptVariable*& table = made[key];
        if (!table) table = parent->addTable(script, name);
        return table;
    };
    for (const CompatibilityRow& row : compatibilityDefaults) {
        ScriptVariable* os = tableUnder(compatibility, row.os, row.os);
        if (!os) continue;
        // The os is part of the key because "all" and "NVIDIA Corporation" occur under both
        // systems. The newline keeps the vendor key "all\nall" apart from the os key "all".
        ScriptVariable* vendor = tableUnder(os, std::string(row.os) + '\n' + row.vendor, row.vendor);
        if (!vendor) continue;
        // The leaf needs no lookup in the map, since no two rows share all three keys.
        ScriptVariable* leaf = vendor->addTable(script, row.renderer);
        if (!leaf) continue;
        leaf->addBoolConstant(script, "slowTextureLevel", row.slowTextureLevel);
        leaf->addBoolConstant(script, "shaders", row.shaders);
        const char* const* paths = row.nvidiaMixers ? nvidiaMixers : genericMixers;
        for (std::size_t i = 0; i < std::size(mixerFields); ++i)
            leaf->addStringConstant(script, mixerFields[i], paths[i]);
    }
}

}  // namespace

void registerHardwareTables(Hardware& hardware) {
    Script& script = Script::instance();
    Hardware& h = hardware;
    h.scriptTable = script.addTable("hardware");
    if (ScriptVariable* table = h.scriptTable) {
        table->addBool(script, "fragmentProgram", &h.fragmentProgram);
        table->addBool(script, "vbo", &h.vbo);
        table->addBool(script, "audio", &h.audio);
        table->addString(script, "vendor", &h.vendor);
        table->addDouble(script, "textureMemoryUsed", &h.textureMemoryUsed);
        table->addFunction(script, "validateScreenMode", hardwareValidateScreenMode);
        registerScreenModes(script, table);
        registerCompatibility(script, table);
    }
    if (ScriptVariable* hack = script.addTable("hardwarehack")) {
        HardwareHack& x = h.hack;
        // Binding by address lets the assignments that detect runs as script text land directly in
        // the C++ fields.
        hack->addBool(script, "slowTextureLevel", &x.slowTextureLevel);
        hack->addBool(script, "shaders", &x.shaders);
        std::string* const paths[] = {&x.mixer1_hardware_vp, &x.mixer2_hardware_vp, &x.mixer3_hardware_vp,
                                      &x.mixer1_fp,          &x.mixer2_fp,          &x.mixer3_fp};
        for (std::size_t i = 0; i < std::size(mixerFields); ++i)
            hack->addString(script, mixerFields[i], paths[i]);
    }
}
