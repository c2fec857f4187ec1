#pragma once

#include <cstddef>

#include "scene/ObjectKind.h"

// A link from a record to another object (a transform source, an envelope's target, an
// instance's or a hair's polymesh, the polymesh a camera hit, the Level's water), which the
// other's delete empties. Every link that names an object is listed under it as it is set,
// copied and destroyed, so that the delete empties them at the cost of those links alone,
// whatever else the Level holds.
//
// A link lives in a record or a container on the heap, never in a frame that a Lua error may
// leave without its destructor.
class ObjectLink {
public:
    ObjectLink() = default;
    ObjectLink(ObjectRef target) { assign(target, true); }
    ObjectLink(const ObjectLink& other) { assign(other.target_, other.linked_); }
    ObjectLink& operator=(const ObjectLink& other) {
        if (this != &other) assign(other.target_, other.linked_);
        return *this;
    }
    ObjectLink& operator=(ObjectRef target) {
        assign(target, true);
        return *this;
    }
    ~ObjectLink() { assign({}, false); }

    // What it names, null when there is no link (none was set, or its object was deleted). A
    // link may name a kind without an object: a name that found none.
    const ObjectRef* get() const { return linked_ ? &target_ : nullptr; }
    explicit operator bool() const { return linked_; }
    const ObjectRef* operator->() const { return get(); }
    const ObjectRef& operator*() const { return target_; }
    int kind() const { return target_.kind; }
    void* object() const { return target_.object; }
    bool operator==(std::nullptr_t) const { return !linked_; }
    bool operator==(const ObjectRef& ref) const { return target_ == ref; }

    void reset() { assign({}, false); }
    // `cleared(owner)` runs once the delete of the object named has emptied the link; a copy
    // of the link does not take it.
    void whenCleared(void (*cleared)(void* owner), void* owner) {
        cleared_ = cleared;
        owner_ = owner;
    }

    // Empties every link that names `object`, which is about to be freed, then runs their
    // owners' hooks.
    static void clearLinksTo(const void* object);
    // How many links name `object`.
    static std::size_t linksTo(const void* object);

private:
    void assign(ObjectRef target, bool linked);

    ObjectRef target_;
    bool linked_ = false;
    void (*cleared_)(void*) = nullptr;
    void* owner_ = nullptr;
};

// A pointer to a record that the record's delete makes null.
template <typename T>
class Linked {
public:
    Linked() = default;
    Linked(T* record) { *this = record; }
    Linked& operator=(T* record) {
        if (record)
            link_ = ObjectRef{ObjectKind::None, record};
        else
            link_.reset();
        return *this;
    }
    operator T*() const { return static_cast<T*>(link_.object()); }
    T* get() const { return static_cast<T*>(link_.object()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

private:
    ObjectLink link_;
};
