#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "script/EngineCalls.h"

class Script;
class ScriptVariable;

// The children of a binding node (or the globals), owned, in the order they were added. A
// node taken out leaves an empty place that the next read of the list closes (or the take
// that empties half of it), in one pass that keeps the order: taking the nodes of a table of
// many (obj, mat, image) out one by one costs the same for each, whatever the table holds.
// Every read sees the list without them.
class NodeList {
public:
    using Owned = std::unique_ptr<ScriptVariable>;
    using Items = std::vector<Owned>;

    NodeList() = default;
    NodeList(NodeList&& other) noexcept { *this = std::move(other); }
    NodeList& operator=(NodeList&& other) noexcept;
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;

    std::size_t size() const { return settled().size(); }
    bool empty() const { return settled().empty(); }
    const Owned& operator[](std::size_t i) const { return settled()[i]; }
    const Owned& front() const { return settled().front(); }
    const Owned& back() const { return settled().back(); }
    Items::const_iterator begin() const { return settled().begin(); }
    Items::const_iterator end() const { return settled().end(); }

    void push_back(Owned node);
    // Takes the node out of the list and hands it over; null when the list does not hold it.
    Owned take(const ScriptVariable* node);
    void clear() {
        items_.clear();
        holes_ = 0;
    }

private:
    const Items& settled() const {
        if (holes_ != 0) [[unlikely]]
            settle();
        return items_;
    }
    void settle() const;

    mutable Items items_;
    mutable std::size_t holes_ = 0;
};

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

    using List = NodeList;

    Value value{};
    std::string stringValue;
    Type type = None;
    ScriptVariable* parent = nullptr;  // not owned
    bool unbound = true;
    List children;                     // owned, in the order they were added
    std::string name;
    int32_t numericKey = 0;
    int32_t registryIndex = -1;
    // Its place in the list that holds it, as that list last placed it (NodeList).
    std::size_t listPlace = 0;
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
void copyNodes(const ScriptVariable::List& from, ScriptVariable::List& to);
