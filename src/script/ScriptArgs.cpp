/*
 * Reads a native function's arguments through ScriptValue, a small view holding an inline scalar,
 * a stack index, or a node of a copied table. A lookup tries the table's own raw entry first, then
 * the names bound through its glue, and turns to a copy when the metatable lists the table itself.
 * Values point back to their ScriptArgs, which owns those copies, so it must outlive them. Tables
 * found by a field read stay pushed on the Lua stack, so their index holds only until something
 * pops them.
 */
#include "script/ScriptArgs.h"

#include <cstring>

#include "core/Numbers.h"
#include "core/ScriptMessages.h"
#include "script/Script.h"
#include "script/ScriptInternal.h"
#include "script/ScriptReading.h"

namespace scriptKeys {
// The constexpr constructor sets these up before any dynamic initialisation runs, and the header's
// extern declarations give the const objects external linkage. Sharing one object per key means
// one cached registry reference for all bindings.
const ScriptKey name("name");
const ScriptKey x("x");
const ScriptKey y("y");
const ScriptKey z("z");
}  // namespace scriptKeys

namespace {

// Carries the text in and the reference out, since a protected C call hands its function a single
// light userdata. It lives in the caller's frame, which outlasts the call.
struct InternRequest {
    const char* text;
    int ref;
};

// Runs in protected mode: the push may start a collection step whose finalizer raises.
int internProtected(lua_State* L) {
    auto* request = static_cast<InternRequest*>(lua_touserdata(L, 1));
    lua_pushstring(L, request->text);
    // Written last, so an error raised earlier leaves the caller's LUA_NOREF in place.
    request->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

}  // namespace

// The registry's address identifies the Lua state, because coroutines share the registry of the
// state that made them. A coroutine therefore reuses the reference and only repeats this
// comparison; a different registry makes the key intern again.
bool ScriptKey::intern(lua_State* L) const {
    const void* registry = lua_topointer(L, LUA_REGISTRYINDEX);
    if (ref_ == LUA_NOREF || registry_ != registry) {
        InternRequest request{text_, LUA_NOREF};
        // In the engine's state through its protected call, whose request caller is the only
        // frame script code run by the push could reach.
        const Script& script = Script::instance();
        const bool engineState = script.luaState && script.requestCaller != LUA_NOREF &&
                                 lua_topointer(script.luaState, LUA_REGISTRYINDEX) == registry;
        if ((engineState ? protectedCall(L, internProtected, &request) : lua_cpcall(L, internProtected, &request)) != 0) {
            reportScriptErrorOnTop(L);
            return false;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, request.ref);
        // The pointer stays good after the pop because the registry reference keeps the string
        // from being collected.
        interned_ = lua_tolstring(L, -1, nullptr);
        lua_pop(L, 1);
        ref_ = request.ref;
        registry_ = registry;
        // The cached reference now belongs to this registry. A main state left over from another
        // one would pass the quick test in pushInterned and read the wrong slot.
        mainState_ = nullptr;
    }
    if (L == Script::instance().luaState) mainState_ = L;
    return true;
}

// Builds values for ScriptValue's private members.
struct ScriptValueAccess {
    // Converts the variable's current value on each read, widening numbers to double. A missing
    // slot or address, or an unlisted type, gives a value that is present but of type None. A text
    // is a view into the bound string, not a copy.
    static ScriptValue ofBound(ScriptArgs* args, const Script::RegistrySlot* slot) {
        ScriptValue value;
        value.args_ = args;
        value.present_ = true;
        if (!slot || !slot->address) return value;
        switch (slot->type) {
        case ScriptVariable::FloatRef: value.setNumber(*static_cast<const float*>(slot->address)); break;
        case ScriptVariable::DoubleRef: value.setNumber(*static_cast<const double*>(slot->address)); break;
        case ScriptVariable::IntRef: value.setNumber(*static_cast<const int*>(slot->address)); break;
        case ScriptVariable::UnsignedRef: value.setNumber(*static_cast<const unsigned int*>(slot->address)); break;
        case ScriptVariable::BoolRef:
            value.type_ = ScriptValue::Type::Boolean;
            value.boolean_ = *static_cast<const bool*>(slot->address);
            break;
        case ScriptVariable::StringRef:
            value.type_ = ScriptValue::Type::String;
            value.text_ = scriptText(static_cast<const std::string*>(slot->address)->c_str());
            break;
        default: break;
        }
        return value;
    }

    static ScriptValue ofNode(ScriptArgs* args, const ScriptVariable& node) {
        ScriptValue value;
        value.args_ = args;
        value.present_ = true;
        switch (node.type) {
        case ScriptVariable::Number: value.setNumber(node.value.number); break;
        case ScriptVariable::String:
            value.type_ = ScriptValue::Type::String;
            value.text_ = node.stringValue;
            break;
        case ScriptVariable::Boolean:
            value.type_ = ScriptValue::Type::Boolean;
            value.boolean_ = node.value.boolean;
            break;
        case ScriptVariable::Table:
            value.type_ = ScriptValue::Type::Table;
            value.node_ = &node;
            break;
        case ScriptVariable::Function: value.type_ = ScriptValue::Type::Function; break;
        default: break;
        }
        return value;
    }
};

ScriptArgs::NameEntry ScriptArgs::nameEntry(std::string_view& text, int position) {
    // The path of every method call: the table's own entry, else its glue's bound name, read
    // with as few state calls as the listing's order allows.
    text = {};
    if (position < 1 || position > count_) return NameEntry::NotTable;
    lua_State* L = L_;
    if (lua_type(L, position) != LUA_TTABLE) return NameEntry::NotTable;
    if (!scriptKeys::name.push(L)) return NameEntry::NotText;
    lua_rawget(L, position);
    const int type = lua_type(L, -1);
    if (type != LUA_TNIL) {
        // The table keeps the text alive.
        if (type == LUA_TSTRING) text = scriptText(lua_tolstring(L, -1, nullptr));
        lua_pop(L, 1);
        return type == LUA_TSTRING ? NameEntry::Text : NameEntry::NotText;
    }
    lua_pop(L, 1);
    const Script::RegistrySlot* slot = nullptr;
    switch (readGlueName(L, position, slot)) {
    case NameBinding::Bound:
        // The bound variable keeps the text alive.
        if (slot && slot->type == ScriptVariable::StringRef) [[likely]] {
            text = scriptText(static_cast<const std::string*>(slot->address)->c_str());
            return NameEntry::Text;
        }
        {
            const ScriptValue bound = ScriptValueAccess::ofBound(this, slot);
            text = bound.text();
            return bound.isString() ? NameEntry::Text : NameEntry::NotText;
        }
    case NameBinding::None: return NameEntry::NotText;
    case NameBinding::ListsItself: break;
    }
    // A table that lists itself goes through field(), which finds no raw entry again and then
    // searches a copy. That copy belongs to this object, so the returned text outlives the local
    // value.
    ScriptValue self;
    self.args_ = this;
    self.present_ = true;
    self.type_ = ScriptValue::Type::Table;
    self.index_ = position;
    const ScriptValue listed = self.field(scriptKeys::name);
    text = listed.text();
    return listed.isString() ? NameEntry::Text : NameEntry::NotText;
}

// The kind is the address of a tag that exists once per C++ type, so a match is what makes the
// cast in the typed overload valid. The owner must match too, or the result is null.
void* ScriptArgs::identified(int position, const void* kind, const void* owner) {
    // No type test: only live tables are listed by address, and no other value a script can
    // hold has the address of one.
    if (position < 1 || position > count_) return nullptr;
    const Script::Identity* identity = readIdentity(L_, position);
    if (!identity || identity->kind != kind || identity->owner != owner) return nullptr;
    return identity->object;
}

// The pushed duplicate gives readTable the table on top of the stack whatever its index. Copies
// are held by pointer, so nodes handed out earlier keep their address when the vector grows.
const ScriptVariable* ScriptArgs::copyOf(int index) {
    auto copy = std::make_unique<ScriptVariable>();
    copy->type = ScriptVariable::Table;
    lua_pushvalue(L_, index);
    Script::instance().readTable(copy->children, L_);
    lua_pop(L_, 1);
    copies_.push_back(std::move(copy));
    return copies_.back().get();
}

ScriptValue ScriptValue::field(const ScriptKey& key) const {
    ScriptValue absent;
    absent.args_ = args_;
    if (type_ != Type::Table || !args_) return absent;
    if (node_) {
        for (const auto& child : node_->children)
            if (child->name == key.text()) return ScriptValueAccess::ofNode(args_, *child);
        return absent;
    }
    lua_State* L = args_->L_;
    const char* interned = key.pushInterned(L);
    if (!interned) return absent;
    lua_rawget(L, index_);
    // Read in place, one value built: every method reads its table's fields this way.
    switch (lua_type(L, -1)) {
    case LUA_TNIL: break;
    case LUA_TNUMBER:
        absent.present_ = true;
        absent.setNumber(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return absent;
    case LUA_TTABLE:
        // It stays on the stack to be read by its index.
        absent.present_ = true;
        absent.type_ = Type::Table;
        // An absolute index, since later pushes would shift a relative one. The valueAt call below
        // can use -1 only because tables never reach it.
        absent.index_ = lua_gettop(L);
        return absent;
    default: {
        // The table holding the value keeps it (and a text's characters) alive.
        ScriptValue value = args_->valueAt(-1, true);
        lua_pop(L, 1);
        return value;
    }
    }
    lua_pop(L, 1);
    const GlueRead glue = readGlue(L, index_, interned);
    switch (glue.kind) {
    case GlueRead::Glue: return glue.named ? ScriptValueAccess::ofBound(args_, glue.slot) : absent;
    case GlueRead::OtherMetatable:
        if (glue.listsItself) {
            // With node_ set, the nested call takes the copied branch at the top, so it recurses
            // once.
            ScriptValue copy = *this;
            copy.node_ = args_->copyOf(index_);
            return copy.field(key);
        }
        return absent;
    default: return absent;
    }
}

size_t ScriptValue::size() const {
    size_t count = 0;
    forEach([&count](const Entry&) {
        ++count;
        return true;
    });
    return count;
}

// A metatable could add entries, so such tables are refused before anything is written, as are
// more than four keys. For {x=1, y=2, 7} asked for x, y and z, count becomes 3, x and y are set,
// and z keeps its old float.
bool ScriptValue::readPlain(size_t& count, std::initializer_list<NumberField> numbers) const {
    if (type_ != Type::Table || !args_ || node_) return false;
    lua_State* L = args_->L_;
    if (lua_getmetatable(L, index_)) {
        lua_pop(L, 1);
        return false;
    }
    // Keys are compared by their interned text: equal strings are one string in a state.
    constexpr std::size_t maxNumbers = 4;
    const char* names[maxNumbers];
    if (numbers.size() > maxNumbers) return false;
    std::size_t n = 0;
    for (const NumberField& f : numbers) {
        names[n] = f.key.interned(L);
        if (!names[n++]) return false;
    }
    size_t entries = 0;
    for (lua_pushnil(L); lua_next(L, index_); lua_pop(L, 1)) {
        ++entries;
        // The key's type is tested before lua_tolstring, which would turn a number key into a
        // string in place and confuse lua_next. The continue still pops the value.
        if (lua_type(L, -1) != LUA_TNUMBER || lua_type(L, -2) != LUA_TSTRING) continue;
        const char* name = lua_tolstring(L, -2, nullptr);
        for (std::size_t i = 0; i < n; ++i) {
            if (name != names[i]) continue;
            numbers.begin()[i].into = static_cast<float>(lua_tonumber(L, -1));
            break;
        }
    }
    count = entries;
    return true;
}

void ScriptValue::forEachEntry(bool (*visit)(void* context, const Entry& entry), void* context) const {
    if (type_ != Type::Table || !args_) return;
    if (node_) {
        for (const auto& child : node_->children) {
            Entry entry{child->name, child->numericKey, ScriptValueAccess::ofNode(args_, *child)};
            if (!visit(context, entry)) return;
        }
        return;
    }
    lua_State* L = args_->L_;
    const int top = lua_gettop(L);
    const GlueRead glue = readGlue(L, index_, nullptr);
    if (glue.kind == GlueRead::OtherMetatable && glue.listsItself) {
        ScriptValue copy = *this;
        copy.node_ = args_->copyOf(index_);
        copy.forEachEntry(visit, context);
        return;
    }
    for (lua_pushnil(L); lua_next(L, index_);) {
        // With three slots in use, lua_next puts the key at 4 and the value at 5, so this is 4.
        const int keyIndex = lua_gettop(L) - 1;
        Entry entry;
        entry.value.args_ = args_;
        entry.value.present_ = true;
        const int keyType = lua_type(L, keyIndex);
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
            if (keyType == LUA_TSTRING)
                entry.name = scriptText(lua_tolstring(L, keyIndex, nullptr));
            else
                entry.numericKey = clampedInt(lua_tonumber(L, keyIndex));
            entry.value = args_->valueAt(keyIndex + 1, true);
        }
        const bool more = visit(context, entry);
        // Drops the value and whatever the visitor left pushed, such as nested tables, but keeps
        // the key that lua_next needs to go on.
        lua_settop(L, keyIndex);
        if (!more) {
            lua_settop(L, top);
            return;
        }
    }
    if (glue.kind != GlueRead::Glue) return;
    struct GlueVisit {
        ScriptArgs* args;
        bool (*visit)(void*, const Entry&);
        void* context;
        bool more = true;
    } state{args_, visit, context};
    forEachGlueName(
        L, index_,
        [](void* data, const char* name, const Script::RegistrySlot* slot) {
            auto* s = static_cast<GlueVisit*>(data);
            // The callback returns nothing, so once the visitor has stopped, the remaining names
            // are passed over here.
            if (!s->more) return;
            Entry entry{scriptText(name), 0, ScriptValueAccess::ofBound(s->args, slot)};
            s->more = s->visit(s->context, entry);
        },
        &state);
}

// Numbers are not converted: a lone 5 is reported as a bad type. On failure the caller's text is
// left unchanged; on success it views the argument's own characters and is valid while that
// argument stays on the stack.
bool oneTextArgument(ScriptArgs& args, std::string_view& text) {
    if (args.count() != 1) {
        ScriptMessages::instance().add("Error, incorrect arguments");
        return false;
    }
    const ScriptValue value = args[1];
    if (!value.isString()) {
        ScriptMessages::instance().add("Error, incorrect arguments, bad type");
        return false;
    }
    text = value.text();
    return true;
}
