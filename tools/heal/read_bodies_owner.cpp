/*
 * Records each body twice, as a plain pointer for handing on and as a watched one for the
 * destructor.
 */
#include "tools/heal/read_bodies_owner.hpp"

#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"

namespace heal_cli {

read_bodies_owner::~read_bodies_owner() {
    for (const auto& watched : watched_) {
        if (ENTITY* body = watched->get()) {
            delete_entity(body);
        }
    }
}

void read_bodies_owner::add(ENTITY* body) {
    // The cast is unchecked, so only a BODY may be added.
    bodies_.push_back(static_cast<BODY*>(body));
    watched_.push_back(std::make_unique<safe_entity_ptr>(body));
}

void read_bodies_owner::add_all(const ENTITY_LIST& bodies) {
    for (int at = 0; ENTITY* body = bodies.next_from(at); ++at) {
        add(body);
    }
}

// Reads the plain pointers, so call it before an operation deletes bodies.
ENTITY_LIST read_bodies_owner::list() const {
    ENTITY_LIST list;
    for (BODY* body : bodies_) {
        list.add(body);
    }
    return list;
}

}  // namespace heal_cli
