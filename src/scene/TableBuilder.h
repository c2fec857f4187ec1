#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"
#include "script/Script.h"

// Fills one script table with entries bound by address, in the order the calls name them.
// Each kind's registrar is one chain of calls, so its table reads as the list of its keys.
// While a builder exists the engine is at work (Script::Busy): the finalizers its bindings run
// cannot delete the table, its record or the Level under it.
class TableBuilder {
public:
    explicit TableBuilder(ScriptVariable* table) : script_(Script::instance()), table_(table) {}

    ScriptVariable* table() const { return table_; }

    TableBuilder& number(const std::string& key, float* field) {
        table_->addFloat(script_, key, field);
        return *this;
    }
    TableBuilder& integer(const std::string& key, int* field) {
        table_->addInt(script_, key, field);
        return *this;
    }
    TableBuilder& boolean(const std::string& key, bool* field) {
        table_->addBool(script_, key, field);
        return *this;
    }
    TableBuilder& text(const std::string& key, std::string* field) {
        table_->addString(script_, key, field);
        return *this;
    }
    TableBuilder& function(const std::string& key, lua_CFunction function) {
        table_->addFunction(script_, key, function);
        return *this;
    }
    // A function that waits while engine work is under way (see script/EngineCalls.h).
    TableBuilder& request(const std::string& key, lua_CFunction function) {
        table_->addFunction(script_, key, function, EngineFunctionKind::Request);
        return *this;
    }
    // A child table of floats under their own keys.
    TableBuilder& floats(const std::string& key, std::initializer_list<std::pair<const char*, float*>> fields) {
        ScriptVariable* child = table_->addTable(script_, key);
        for (const auto& [name, field] : fields) child->addFloat(script_, name, field);
        return *this;
    }
    TableBuilder& xyz(const std::string& key, Vector3* v) { return floats(key, {{"x", &v->x}, {"y", &v->y}, {"z", &v->z}}); }
    TableBuilder& xy(const std::string& key, Vector2* v) { return floats(key, {{"x", &v->x}, {"y", &v->y}}); }
    TableBuilder& onlyZ(const std::string& key, Vector3* v) { return floats(key, {{"z", &v->z}}); }
    TableBuilder& rgba(const std::string& key, Vector4* c) {
        return floats(key, {{"r", &c->x}, {"g", &c->y}, {"b", &c->z}, {"a", &c->w}});
    }
    TableBuilder& rgb(const std::string& key, Vector3* c) { return floats(key, {{"r", &c->x}, {"g", &c->y}, {"b", &c->z}}); }

private:
    Script::Busy busy_;
    Script& script_;
    ScriptVariable* table_;
};
