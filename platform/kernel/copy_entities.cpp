/*
 * The position of an entity in the closure is its number throughout: copies[i] is the copy of
 * closure[i], and the roots find theirs by the same index. All copies have to exist before the
 * first is fixed up, since it may refer to a later one.
 */
#include "platform/kernel/copy_entities.hpp"

#include <vector>

ENTITY* pointer_map::find(const ENTITY* original) const {
    auto it = map_.find(original);
    return it == map_.end() ? nullptr : it->second;
}

namespace {

ENTITY_LIST gather_closure(const ENTITY_LIST& roots, bool deep) {
    ENTITY_LIST closure;
    roots.init();
    while (ENTITY* r = roots.next()) {
        closure.add(r);
    }
    // copy_scan appends to the list being walked, so count() is read on every pass.
    for (int i = 0; i < closure.count(); ++i) {
        if (const ENTITY* e = closure[i]) {
            e->copy_scan(closure, SCAN_COPY);
        }
    }
    if (!deep) {
        return closure;
    }
    // A separate list, so that the indices copy_data sees have no gaps where entities were left
    // out.
    ENTITY_LIST copyable;
    for (int i = 0; i < closure.count(); ++i) {
        ENTITY* e = closure[i];
        if (e != nullptr && e->is_deepcopyable() != 0) {
            copyable.add(e);
        }
    }
    return copyable;
}

}  // namespace

ENTITY_LIST copy_entities(const ENTITY_LIST& roots, bool deep, pointer_map* map) {
    ENTITY_LIST closure = gather_closure(roots, deep);
    const int n = closure.count();
    std::vector<ENTITY*> copies(static_cast<std::size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
        copies[static_cast<std::size_t>(i)] = closure[i]->copy_data(closure, map, 0, SCAN_COPY);
        if (map != nullptr) {
            map->set(closure[i], copies[static_cast<std::size_t>(i)]);
        }
    }
    for (ENTITY* c : copies) {
        if (c != nullptr) {
            c->fix_pointers(copies.data(), n, SCAN_COPY);
        }
    }
    ENTITY_LIST result;
    roots.init();
    while (const ENTITY* r = roots.next()) {
        // A root the deep filter dropped is not found, so null is passed for it.
        const int index = closure.lookup(r);
        result.add(index >= 0 ? copies[static_cast<std::size_t>(index)] : nullptr);
    }
    return result;
}

ENTITY* copy_entity(const ENTITY* entity, bool deep) {
    if (entity == nullptr) {
        return nullptr;
    }
    ENTITY_LIST roots;
    roots.add(const_cast<ENTITY*>(entity));
    return copy_entities(roots, deep).first();
}
