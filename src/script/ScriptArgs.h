#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include <lua.hpp>

#include "script/ScriptVariable.h"

// A native function's arguments, read where they lie on the Lua stack.
//
// The values are those the engine has always read: a number, a text (up to its first zero
// character), a boolean, a table, and None for anything else (nil, a function argument,
// userdata); a table's entries are what a listing of it gives (its own entries, then the
// names its binding glue adds, with the bound variables' values), an entry holding a function
// being a Function. Reading never runs script code and never allocates in the Lua state, so no
// collection step (and no finalizer that raises) can interrupt it; only a table whose
// metatable lists it with a __next of the script's own is copied, in protected mode.
//
// A value read from the stack stays valid while the arguments are there, that is for the
// whole native function; the text of a bound variable (an object's name) is the variable's
// own: copy it before calling anything that may run script code.

// A string key for table reads. Its first read interns it in the Lua state (in protected mode);
// later reads push no new string, so they cannot start a collection step.
class ScriptKey {
public:
    constexpr explicit ScriptKey(const char* text) : text_(text) {}
    ScriptKey(const ScriptKey&) = delete;
    ScriptKey& operator=(const ScriptKey&) = delete;

    const char* text() const { return text_; }
    // Pushes the interned key; false, nothing pushed, when interning it failed.
    bool push(lua_State* L) const { return pushInterned(L) != nullptr; }
    // As push, giving the interned string's text (glue names are found by that address), or
    // null when nothing was pushed.
    const char* pushInterned(lua_State* L) const {
        if (L != mainState_ && !intern(L)) return nullptr;
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
        return interned_;
    }
    // The interned string's text without pushing it; null when interning it failed.
    const char* interned(lua_State* L) const {
        if (L != mainState_ && !intern(L)) return nullptr;
        return interned_;
    }

private:
    bool intern(lua_State* L) const;

    const char* text_;
    mutable int ref_ = LUA_NOREF;
    mutable const char* interned_ = nullptr;
    mutable const void* registry_ = nullptr;  // the state the reference belongs to
    // The engine's main state once the key is interned in it: that state lives as long as the
    // process, so the key is known to be valid there without asking the state (every method
    // call pushes keys).
    mutable lua_State* mainState_ = nullptr;
};

class ScriptArgs;
struct ScriptEntry;

// One value of the arguments: on the stack, held inline (a bound variable's value), or a node
// of a table copied in protected mode.
class ScriptValue {
public:
    enum class Type { None, Number, String, Boolean, Table, Function };

    ScriptValue() = default;

    Type type() const { return type_; }
    // False for a table entry that is not there (None then).
    bool present() const { return present_; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }
    bool isBoolean() const { return type_ == Type::Boolean; }
    bool isTable() const { return type_ == Type::Table; }

    // 0 unless a number.
    double number() const { return type_ == Type::Number ? number_ : 0.0; }
    // "" unless a text.
    std::string_view text() const { return type_ == Type::String ? text_ : std::string_view(); }
    bool boolean() const { return type_ == Type::Boolean && boolean_; }

    // Of a table: the entry a listing gives for the key (the first one), absent when none.
    ScriptValue field(const ScriptKey& key) const;
    // Of a table: the number of entries a listing gives.
    size_t size() const;
    // Of a table on the stack without a metatable, in one listing: size() into `count` and,
    // for each key, the number the table holds there into its float (left as it is when the
    // entry is not a number). False, nothing read, for any other value: size() and field()
    // read those.
    struct NumberField {
        const ScriptKey& key;
        float& into;
    };
    bool readPlain(size_t& count, std::initializer_list<NumberField> numbers) const;

    using Entry = struct ScriptEntry;
    // Calls `visit(const Entry&)` for each entry of a table in listing order, until it returns
    // false. What the visitor reads of a value is gone after it returns.
    template <typename Visit>
    void forEach(Visit&& visit) const;

private:
    friend class ScriptArgs;
    friend struct ScriptValueAccess;

    void forEachEntry(bool (*visit)(void* context, const Entry& entry), void* context) const;
    void setNumber(double number) {
        type_ = Type::Number;
        number_ = number;
    }

    ScriptArgs* args_ = nullptr;
    Type type_ = Type::None;
    bool present_ = false;
    bool boolean_ = false;
    double number_ = 0.0;
    std::string_view text_;
    int index_ = 0;                          // stack index of a table on the stack
    const ScriptVariable* node_ = nullptr;   // a copied table's node
};

// A table's entry as a listing gives it: named by a text key (`name`), or by a number
// (`numericKey`, a whole number, `name` empty), or by a key of another type (neither).
struct ScriptEntry {
    std::string_view name;
    int numericKey = 0;
    ScriptValue value;
};

// The text a listing keeps of a string: up to its first zero character.
inline std::string_view scriptText(const char* text) { return text ? std::string_view(text) : std::string_view(); }

class ScriptArgs {
public:
    explicit ScriptArgs(lua_State* L) : L_(L), count_(lua_gettop(L)) {}
    ScriptArgs(const ScriptArgs&) = delete;
    ScriptArgs& operator=(const ScriptArgs&) = delete;

    lua_State* state() const { return L_; }
    int count() const { return count_; }
    // Argument `position`, from 1; None (not present) beyond the count.
    ScriptValue operator[](int position) {
        if (position < 1 || position > count_) {
            ScriptValue absent;
            absent.args_ = this;
            return absent;
        }
        return valueAt(position, false);
    }

    // Whether argument `position` is a table, without reading it.
    bool isTable(int position) const {
        return position >= 1 && position <= count_ && lua_type(L_, position) == LUA_TTABLE;
    }
    // The "name" entry of the table at `position` (a method's own table), as a listing gives
    // it: its text in `text` when it is a text, else `text` empty.
    enum class NameEntry { NotTable, NotText, Text };
    NameEntry nameEntry(std::string_view& text, int position = 1);
    // The text of that entry; "" when there is none.
    std::string_view name(int position = 1) {
        std::string_view text;
        nameEntry(text, position);
        return text;
    }
    // The object the table at `position` was built for (Script::identify) when it is of type
    // `kind`, belongs to `owner` and its name entry is still the one it was built with; null
    // otherwise. Where it gives one, that is the object name() names in its owner; where not,
    // the method finds its object by name().
    void* identified(int position, const void* kind, const void* owner);
    template <typename T>
    T* identified(int position, const void* owner);

private:
    friend class ScriptValue;
    friend struct ScriptValueAccess;

    // Inline, so that a binding reading one property of an argument reads no more of it.
    ScriptValue valueAt(int index, bool inEntry) {
        ScriptValue value;
        value.args_ = this;
        value.present_ = true;
        switch (lua_type(L_, index)) {
        case LUA_TNUMBER: value.setNumber(lua_tonumber(L_, index)); break;
        case LUA_TSTRING:
            value.type_ = ScriptValue::Type::String;
            value.text_ = scriptText(lua_tolstring(L_, index, nullptr));
            break;
        case LUA_TBOOLEAN:
            value.type_ = ScriptValue::Type::Boolean;
            value.boolean_ = lua_toboolean(L_, index) != 0;
            break;
        case LUA_TTABLE:
            value.type_ = ScriptValue::Type::Table;
            value.index_ = index;
            break;
        case LUA_TFUNCTION:
            // An argument that is a function reads as nothing; an entry holding one is listed as such.
            if (inEntry) value.type_ = ScriptValue::Type::Function;
            break;
        default: break;
        }
        return value;
    }
    // The copy of the table at `index` for the rare table listed by a script's own __next.
    const ScriptVariable* copyOf(int index);

    lua_State* L_;
    int count_;
    std::vector<std::unique_ptr<ScriptVariable>> copies_;
};

// The tag of a type of object that a script table identifies.
template <typename T>
const void* scriptKind() {
    static const char tag = 0;
    return &tag;
}

template <typename T>
T* ScriptArgs::identified(int position, const void* owner) {
    return static_cast<T*>(identified(position, scriptKind<T>(), owner));
}

template <typename Visit>
void ScriptValue::forEach(Visit&& visit) const {
    using Visitor = std::remove_reference_t<Visit>;
    auto call = [](void* context, const Entry& entry) -> bool { return (*static_cast<Visitor*>(context))(entry); };
    forEachEntry(call, const_cast<void*>(static_cast<const void*>(&visit)));
}

// The argument test of the functions that take exactly one text: true with its text (up to
// its first zero character) in `text`, false after reporting "Error, incorrect arguments"
// (wrong count) or "Error, incorrect arguments, bad type".
bool oneTextArgument(ScriptArgs& args, std::string_view& text);

// Keys the bindings share.
namespace scriptKeys {
extern const ScriptKey name;
extern const ScriptKey x;
extern const ScriptKey y;
extern const ScriptKey z;
}  // namespace scriptKeys
