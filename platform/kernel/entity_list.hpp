#pragma once
// ENTITY_LIST and EE_LIST.
//
// ENTITY_LIST keeps each entity once, in insertion order. add answers the
// entity's index (the existing one for an entity already present); lookup is
// O(1) through a hash map. Removal leaves a tombstone: the other entries keep
// their indices, index access answers null there, and an iteration under way
// skips it; re-adding a removed entity appends a new slot. An iteration sees
// entries appended on the way. count() counts slots, tombstones included;
// iteration_count() the live entries. Lists are values: they are copied, and
// they are not rolled back.

#include <memory>

#include "platform/base/containers.hpp"
#include "platform/kernel/entity.hpp"

class ENTITY_LIST {
  public:
    ENTITY_LIST() = default;
    ENTITY_LIST(const ENTITY_LIST&) = default;
    ENTITY_LIST& operator=(const ENTITY_LIST&) = default;
    ENTITY_LIST(ENTITY_LIST&&) noexcept = default;
    ENTITY_LIST& operator=(ENTITY_LIST&&) noexcept = default;
    ~ENTITY_LIST() = default;

    // Null is not added and answers -1.
    int add(ENTITY* entity) { return items_.add(entity); }
    // Adds every live entry of the other list, in its order.
    void add(const ENTITY_LIST& other);
    int lookup(const ENTITY* entity) const { return items_.lookup(entity); }
    bool contains(const ENTITY* entity) const { return lookup(entity) >= 0; }
    // Answers the former index, or -1.
    int remove(const ENTITY* entity) { return items_.remove(entity); }
    int remove(int index);
    void clear() { items_.clear(); }

    int count() const { return items_.count(); }
    int iteration_count() const { return items_.iteration_count(); }
    // Null for a tombstone or an index out of range.
    ENTITY* operator[](int index) const { return static_cast<ENTITY*>(items_[index]); }

    void init() const { items_.init(); }
    ENTITY* next() const { return static_cast<ENTITY*>(items_.next()); }
    // The next live entry at or after `index`, which is left on it; null at
    // the end. Start with index 0 and step with ++index.
    ENTITY* next_from(int& index) const;
    // The first live entry, or null.
    ENTITY* first() const;

  private:
    VOID_LIST items_;
};

// A shared handle on an ENTITY_LIST: made from null it holds a new empty
// list; copies share the same list.
class SHARED_ENTITY_LIST {
  public:
    explicit SHARED_ENTITY_LIST(ENTITY_LIST* list = nullptr)
        : list_(list != nullptr ? std::shared_ptr<ENTITY_LIST>(list)
                                : std::make_shared<ENTITY_LIST>()) {}
    ENTITY_LIST* get() const { return list_.get(); }
    ENTITY_LIST& operator*() const { return *list_; }
    ENTITY_LIST* operator->() const { return list_.get(); }

  private:
    std::shared_ptr<ENTITY_LIST> list_;
};

// An entity list that is itself an entity: backed up, rolled back and lost
// like any entity. It never changes its members' use counts; callers that
// want a use take it themselves. It is not savable: its holders rebuild it.
class EE_LIST : public ENTITY {
    ENTITY_FUNCTIONS(EE_LIST)
  public:
    // `ownership` is kept as given and has no behaviour.
    explicit EE_LIST(int ownership = 0);

    // The entity's own use counting stays reachable beside the list's add
    // and remove.
    using ENTITY::add;
    using ENTITY::remove;

    int add(ENTITY* entity);
    int remove(const ENTITY* entity);
    void clear();
    int lookup(const ENTITY* entity) const { return list_.lookup(entity); }
    int count() const { return list_.count(); }
    int iteration_count() const { return list_.iteration_count(); }
    ENTITY* operator[](int index) const { return list_[index]; }
    void init() const { list_.init(); }
    ENTITY* next() const { return list_.next(); }
    int ownership() const { return ownership_; }
    const ENTITY_LIST& list() const { return list_; }

    int savable() const override { return 0; }
    void dump_fields(model_dump_writer& out) const override;

  private:
    ENTITY_LIST list_;
    int ownership_ = 0;
};

inline bool is_EE_LIST(const ENTITY* e) {
    return is_entity_type(e, 1, EE_LIST_TYPE);
}
