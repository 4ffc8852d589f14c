/*
 * Keeps weak entries in the order of adding, with a map from address to entry index for lookup. An
 * entry is not erased when its entity dies, so the indices and the cursor stay valid and a
 * restored entity reappears in its old place.
 */
#include "platform/toputil/split_track_list.hpp"

split_track_list::split_track_list() = default;

split_track_list::split_track_list(int follow_splits, action*, int follow_merges,
                                   int follow_replacements, ENTITY_LIST* initial)
    : follow_splits_(follow_splits),
      follow_merges_(follow_merges),
      follow_replacements_(follow_replacements) {
    if (initial != nullptr) {
        add(*initial);
    }
}

split_track_list::~split_track_list() = default;

void split_track_list::add(ENTITY* entity) {
    if (entity == nullptr || entity->is_lost() || is_in_list(entity)) {
        return;
    }
    // Overwrites a stale index left by an earlier entity at the same address; the dead entry
    // itself stays in the vector.
    index_[entity] = entries_.size();
    entries_.push_back(std::make_unique<safe_entity_ptr>(entity));
}

int split_track_list::entry_of(const ENTITY* entity) const {
    auto it = index_.find(entity);
    if (it == index_.end() || entries_[it->second]->get() != entity) {
        return -1;
    }
    return static_cast<int>(it->second);
}

void split_track_list::add(const ENTITY_LIST& entities) {
    for (int i = 0; i < entities.count(); ++i) {
        add(entities[i]);
    }
}

bool split_track_list::is_in_list(const ENTITY* entity) const {
    return entity != nullptr && entry_of(entity) >= 0;
}

int split_track_list::iteration_count() const {
    int live = 0;
    for (const auto& entry : entries_) {
        live += entry->alive() ? 1 : 0;
    }
    return live;
}

ENTITY_LIST split_track_list::entities() const {
    ENTITY_LIST out;
    for (const auto& entry : entries_) {
        out.add(entry->get());
    }
    return out;
}

void split_track_list::init() {
    cursor_ = 0;
}

ENTITY* split_track_list::next() {
    while (cursor_ < entries_.size()) {
        // The cursor moves on before the entry is tested, so an entry that is dead now is passed
        // over for the rest of this walk, even if its entity is restored later; init() starts
        // again.
        ENTITY* e = entries_[cursor_++]->get();
        if (e != nullptr) {
            return e;
        }
    }
    return nullptr;
}
