#pragma once
// split_track_list: an ordered list of entities that callers hand to the
// topology operations, which read it (the entities to examine) and add to it
// (the survivors of merges).
//
// Entries are weak references: an entity that leaves the model (lost, or
// taken out by a roll-back of its creation) drops out of the list at once,
// and comes back if a roll-back restores it. Following entities through
// splits is not done yet: a piece split off a tracked entity is not added.
//
// The constructor's ints are kept as given: the first is read as "follow
// splits", the third and fourth as "follow merges and replacements"; the
// action pointer is not used.

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/memory.hpp"
#include "platform/kernel/entity.hpp"
#include "platform/kernel/entity_list.hpp"

class action;

class split_track_list : public QOR::QOR_heap {
  public:
    split_track_list();
    split_track_list(int follow_splits, action* on_change, int follow_merges,
                     int follow_replacements, ENTITY_LIST* initial);
    ~split_track_list();
    split_track_list(const split_track_list&) = delete;
    split_track_list& operator=(const split_track_list&) = delete;

    // Appends the entity unless it is listed already; null is ignored.
    void add(ENTITY* entity);
    // Adds every live entry of the list, in its order.
    void add(const ENTITY_LIST& entities);
    bool is_in_list(const ENTITY* entity) const;
    // The entities still in the model.
    int iteration_count() const;
    // The live entities in the order they were added.
    ENTITY_LIST entities() const;

    // A walk whose cursor persists between walks: next() answers the live
    // entries after the last one it answered, null at the end; entries added
    // later are seen by the next call.
    void init();
    ENTITY* next();

    int follow_splits() const { return follow_splits_; }
    int follow_merges() const { return follow_merges_; }
    int follow_replacements() const { return follow_replacements_; }

  private:
    // The entry index of an entity's address; an address whose entry no
    // longer answers that entity (lost, its memory reused) is stale.
    int entry_of(const ENTITY* entity) const;

    std::vector<std::unique_ptr<safe_entity_ptr>> entries_;
    std::unordered_map<const ENTITY*, std::size_t> index_;
    std::size_t cursor_ = 0;
    int follow_splits_ = 0;
    int follow_merges_ = 0;
    int follow_replacements_ = 0;
};
