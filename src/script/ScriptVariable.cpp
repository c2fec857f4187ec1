/*
 * Builds, copies and searches the tree of nodes that carries engine variables, constants and C
 * functions into Lua, and keeps the lists that own those nodes. The adders fill in a new node
 * completely and then pass it to one common step that sets its parent, stores it and binds it.
 * Copying is deep: a node copies its child list, which copies the nodes in it in turn. A list
 * gives up a node by leaving an empty place, closed later, and a place number kept in the node
 * spares most searches for it.
 */
#include "script/ScriptVariable.h"

#include "script/Script.h"

// listPlace is not taken over: the copy is in no list yet, so it keeps the default 0 until
// push_back places it. parent and registryIndex are copied as they stand; nothing is bound here.
ScriptVariable::ScriptVariable(const ScriptVariable& other)
    : value(other.value),
      stringValue(other.stringValue),
      type(other.type),
      parent(other.parent),
      unbound(other.unbound),
      name(other.name),
      numericKey(other.numericKey),
      registryIndex(other.registryIndex),
      functionKind(other.functionKind) {
    copyNodes(other.children, children);
}

// listPlace stays as it was, because assigning new contents does not move this node within the
// list that holds it.
ScriptVariable& ScriptVariable::operator=(const ScriptVariable& other) {
    if (this == &other) return *this;
    ScriptVariable::List copied;
    copyNodes(other.children, copied);  // before anything changes: other may be our child
    value = other.value;
    stringValue = other.stringValue;
    type = other.type;
    parent = other.parent;
    unbound = other.unbound;
    name = other.name;
    numericKey = other.numericKey;
    registryIndex = other.registryIndex;
    functionKind = other.functionKind;
    // This must come last: it destroys the old children, and other may be among them, so nothing
    // may read other afterwards.
    children = std::move(copied);
    return *this;
}

// child must not be null. The raw pointer is fetched before the move empties child, and it stays
// valid when the list grows, since the list moves only the owning pointers. The node has its
// parent and its owner before bind sees it.
ScriptVariable* ScriptVariable::addChild(Script& script, std::unique_ptr<ScriptVariable> child) {
    child->parent = this;
    ScriptVariable* node = child.get();
    children.push_back(std::move(child));
    script.bind(node);
    return node;
}

namespace {

std::unique_ptr<ScriptVariable> makeNode(ScriptVariable::Type type, std::string name) {
    auto node = std::make_unique<ScriptVariable>();
    node->type = type;
    node->name = std::move(name);
    return node;
}

}  // namespace

// member selects the union member to write and childType tells readers which one that was, so the
// two must agree: addFloat pairs FloatRef with floatRef.
template <typename T>
ScriptVariable* ScriptVariable::addValue(Script& script, Type childType, std::string childName,
                                         T Value::*member, T content) {
    auto node = makeNode(childType, std::move(childName));
    node->value.*member = content;
    return addChild(script, std::move(node));
}

ScriptVariable* ScriptVariable::addTable(Script& script, std::string childName) {
    return addChild(script, makeNode(Table, std::move(childName)));
}

ScriptVariable* ScriptVariable::addElement(Script& script, int index) {
    auto node = makeNode(Element, std::string());
    // Set before addChild, which binds the node at once. findChild compares names only and does
    // not look at this key.
    node->numericKey = index;
    return addChild(script, std::move(node));
}

ScriptVariable* ScriptVariable::addFunction(Script& script, std::string childName, lua_CFunction function,
                                            EngineFunctionKind kind) {
    auto node = makeNode(Function, std::move(childName));
    node->value.function = function;
    node->functionKind = kind;
    return addChild(script, std::move(node));
}

ScriptVariable* ScriptVariable::addFloat(Script& script, std::string childName, float* address) {
    return addValue(script, FloatRef, std::move(childName), &Value::floatRef, address);
}

ScriptVariable* ScriptVariable::addDouble(Script& script, std::string childName, double* address) {
    return addValue(script, DoubleRef, std::move(childName), &Value::doubleRef, address);
}

ScriptVariable* ScriptVariable::addInt(Script& script, std::string childName, int* address) {
    return addValue(script, IntRef, std::move(childName), &Value::intRef, address);
}

ScriptVariable* ScriptVariable::addUnsigned(Script& script, std::string childName, unsigned int* address) {
    return addValue(script, UnsignedRef, std::move(childName), &Value::unsignedRef, address);
}

ScriptVariable* ScriptVariable::addBool(Script& script, std::string childName, bool* address) {
    return addValue(script, BoolRef, std::move(childName), &Value::boolRef, address);
}

ScriptVariable* ScriptVariable::addString(Script& script, std::string childName, std::string* address) {
    return addValue(script, StringRef, std::move(childName), &Value::stringRef, address);
}

ScriptVariable* ScriptVariable::addIntConstant(Script& script, std::string childName, int constant) {
    return addValue(script, Integer, std::move(childName), &Value::integer, constant);
}

ScriptVariable* ScriptVariable::addUnsignedConstant(Script& script, std::string childName, unsigned int constant) {
    return addValue(script, Unsigned, std::move(childName), &Value::uinteger, constant);
}

ScriptVariable* ScriptVariable::addBoolConstant(Script& script, std::string childName, bool constant) {
    return addValue(script, Boolean, std::move(childName), &Value::boolean, constant);
}

ScriptVariable* ScriptVariable::addStringConstant(Script& script, std::string childName, std::string text) {
    auto node = makeNode(String, std::move(childName));
    node->stringValue = std::move(text);
    return addChild(script, std::move(node));
}

ScriptVariable* ScriptVariable::addCStringConstant(Script& script, std::string childName, const char* text) {
    // Building a std::string from a null pointer is undefined, so null becomes an empty text here.
    return addStringConstant(script, std::move(childName), text ? std::string(text) : std::string());
}

ScriptVariable* ScriptVariable::addStringConstantAt(Script& script, std::string childName,
                                                    const std::string* address) {
    return addStringConstant(script, std::move(childName), address ? *address : std::string());
}

// The type is set along with the address, so a node that held a FloatRef becomes a DoubleRef. Both
// are in place before refreshSlot receives the node.
void ScriptVariable::rebindDouble(double* address) {
    value.doubleRef = address;
    type = DoubleRef;
    Script::instance().refreshSlot(*this);
}

void ScriptVariable::rebindFloat(float* address) {
    value.floatRef = address;
    type = FloatRef;
    Script::instance().refreshSlot(*this);
}

void ScriptVariable::rebindBool(bool* address) {
    value.boolRef = address;
    type = BoolRef;
    Script::instance().refreshSlot(*this);
}

ScriptVariable* ScriptVariable::findChild(const std::string& childName) const {
    // No null check is needed: begin() closes the empty places before the loop starts.
    for (const auto& child : children)
        if (child->name == childName) return child.get();
    return nullptr;
}

// The new node has no parent and is not bound, unlike one made by an adder. The list keeps
// ownership of it.
ScriptVariable* appendNewNode(ScriptVariable::List& list) {
    list.push_back(std::make_unique<ScriptVariable>());
    return list.back().get();
}

ScriptVariable* appendNodeCopy(ScriptVariable::List& list, const ScriptVariable& node) {
    list.push_back(std::make_unique<ScriptVariable>(node));
    return list.back().get();
}

// Appends to whatever the target already holds. The two must be different lists, since push_back
// could invalidate the iterators of this loop.
void copyNodes(const ScriptVariable::List& from, ScriptVariable::List& to) {
    for (const auto& node : from) appendNodeCopy(to, *node);
}

NodeList& NodeList::operator=(NodeList&& other) noexcept {
    if (this != &other) {
        items_ = std::move(other.items_);
        // The empty places come over with the items, so their count must too; the places noted in
        // the nodes stay right.
        holes_ = other.holes_;
        other.items_.clear();
        other.holes_ = 0;
    }
    return *this;
}

void NodeList::push_back(Owned node) {
    // The size counts empty places as well, so this is the node's real index. It is written before
    // the move, which leaves node null.
    node->listPlace = items_.size();
    items_.push_back(std::move(node));
}

NodeList::Owned NodeList::take(const ScriptVariable* node) {
    if (!node) return nullptr;
    // Only a hint, checked against the list before use. The node is read here, so it must still be
    // alive.
    std::size_t place = node->listPlace;
    if (place >= items_.size() || items_[place].get() != node) {
        // A node this list never placed (a copy's) is looked for.
        place = items_.size();
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == node) {
                place = i;
                break;
            }
        if (place == items_.size()) return nullptr;
    }
    // The move leaves null in this place, and nothing shifts, so the other nodes keep their
    // listPlace. With five places, the first two takes leave them open (2 and 4 are not above 5);
    // the third closes them (6 > 5).
    Owned taken = std::move(items_[place]);
    // A list that is not read meanwhile does not keep more places empty than filled.
    if (++holes_ * 2 > items_.size()) settle();
    return taken;
}

// Reads call this too, hence const on mutable members; iterators from before a take must not be
// used after it. Places A, null, B, null, C become A, B, C: B moves from 2 to 1 and C from 4 to 2.
void NodeList::settle() const {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i]) continue;
        // Must precede the move, after which items_[i] is null.
        items_[i]->listPlace = kept;
        if (kept != i) items_[kept] = std::move(items_[i]);
        ++kept;
    }
    // Places from kept onward are all null by now, so the cut destroys no node.
    items_.resize(kept);
    holes_ = 0;
}
