#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "script/EngineCalls.h"

class Script;

// A node of the binding tree (a script table, an engine variable bound by address,
// a constant or a C function), and a value of a native function's argument list.
class ScriptVariable {
public:
    enum Type : int32_t {
        None = -1,  // argument values the list cannot carry (nil, userdata, threads...)
        DoubleRef = 0,
        Number = 1,
        FloatRef = 2,
        BoolRef = 3,
        Table = 4,
        IntRef = 5,
        StringRef = 6,
        String = 7,
        Function = 8,
        Boolean = 9,
        Integer = 10,
        Element = 11,
        UnsignedRef = 12,
        Unsigned = 13,
    };

    union Value {
        void* address;
        double* doubleRef;
        float* floatRef;
        bool* boolRef;
        int* intRef;
        unsigned int* unsignedRef;
        std::string* stringRef;
        lua_CFunction function;
        double number;
        int integer;
        unsigned int uinteger;
        bool boolean;
    };

    using List = std::vector<std::unique_ptr<ScriptVariable>>;

    Value value{};
    std::string stringValue;
    Type type = None;
    ScriptVariable* parent = nullptr;  // not owned
    bool unbound = true;
    List children;                     // owned, in the order they were added
    std::string name;
    int32_t numericKey = 0;
    int32_t registryIndex = -1;
    // How a Function node's function reaches scripts: said where it is bound (addFunction).
    EngineFunctionKind functionKind = EngineFunctionKind::Work;

    ScriptVariable() = default;
    ScriptVariable(const ScriptVariable& other);
    ScriptVariable& operator=(const ScriptVariable& other);
    ScriptVariable(ScriptVariable&&) noexcept = default;
    ScriptVariable& operator=(ScriptVariable&&) noexcept = default;
    ~ScriptVariable() = default;

    // Adders: each makes a child, binds it into the Lua state and returns it.
    ScriptVariable* addTable(Script& script, std::string name);
    ScriptVariable* addElement(Script& script, int index);
    ScriptVariable* addFunction(Script& script, std::string name, lua_CFunction function,
                                EngineFunctionKind kind = EngineFunctionKind::Work);
    ScriptVariable* addFloat(Script& script, std::string name, float* address);
    ScriptVariable* addDouble(Script& script, std::string name, double* address);
    ScriptVariable* addInt(Script& script, std::string name, int* address);
    ScriptVariable* addUnsigned(Script& script, std::string name, unsigned int* address);
    ScriptVariable* addBool(Script& script, std::string name, bool* address);
    ScriptVariable* addString(Script& script, std::string name, std::string* address);
    ScriptVariable* addIntConstant(Script& script, std::string name, int value);
    ScriptVariable* addUnsignedConstant(Script& script, std::string name, unsigned int value);
    ScriptVariable* addBoolConstant(Script& script, std::string name, bool value);
    ScriptVariable* addStringConstant(Script& script, std::string name, std::string text);
    ScriptVariable* addCStringConstant(Script& script, std::string name, const char* text);
    // Copies the string's text as it is now; later changes are not seen by scripts.
    ScriptVariable* addStringConstantAt(Script& script, std::string name, const std::string* address);

    // Point a bound variable at another engine variable; registry index and glue stay.
    void rebindDouble(double* address);
    void rebindFloat(float* address);
    void rebindBool(bool* address);

    // Argument-list helpers: the first child with that name, or null.
    ScriptVariable* findChild(const std::string& childName) const;
    bool isNumber() const { return type == Number; }
    bool isString() const { return type == String; }
    bool isBoolean() const { return type == Boolean; }
    bool isTable() const { return type == Table; }

private:
    ScriptVariable* addChild(Script& script, std::unique_ptr<ScriptVariable> child);
    // A child whose `value` member is set to `content`.
    template <typename T>
    ScriptVariable* addValue(Script& script, Type childType, std::string childName, T Value::*member, T content);
};

// Node list operations.
ScriptVariable* appendNewNode(ScriptVariable::List& list);
ScriptVariable* appendNodeCopy(ScriptVariable::List& list, const ScriptVariable& node);
void removeNodeAt(ScriptVariable::List& list, size_t position);
void copyNodes(const ScriptVariable::List& from, ScriptVariable::List& to);
