#pragma once
// The copy driver: copies entities with everything they refer to.
//
// It gathers the closure through copy_scan, asks each entity for its copy
// (copy_data, pointers held as indices into the closure), then fixes every
// copy's pointers up (fix_pointers). The copies therefore refer only to one
// another, never to the originals. A deep copy leaves out the attributes that
// are not deep-copyable (pointers to them become null).

#include <unordered_map>

#include "platform/kernel/entity_list.hpp"

// Originals to their copies, for callers that need to find a copy.
class pointer_map {
  public:
    void set(const ENTITY* original, ENTITY* copy) { map_[original] = copy; }
    // Null when the entity was not copied.
    ENTITY* find(const ENTITY* original) const;

  private:
    std::unordered_map<const ENTITY*, ENTITY*> map_;
};

// Answers the copies of `roots` in their order; `map`, when given, receives
// every original and its copy.
ENTITY_LIST copy_entities(const ENTITY_LIST& roots, bool deep = false, pointer_map* map = nullptr);
// One entity and its closure.
ENTITY* copy_entity(const ENTITY* entity, bool deep = false);
