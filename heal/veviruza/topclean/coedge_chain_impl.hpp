#pragma once
// The coedges linked to one coedge through next and previous: the ring of
// a loop, or the chain of a wire or of a loop that is not closed.

#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

namespace heal_internal {

// From `start` along next until it comes back or breaks off, then, when it
// broke off, along previous from `start` for the coedges before it; each
// coedge once. Empty for null.
inline ENTITY_LIST linked_coedges(COEDGE* start) {
    ENTITY_LIST chain;
    for (COEDGE* c = start; c != nullptr && !chain.contains(c); c = c->next()) {
        chain.add(c);
    }
    for (COEDGE* c = start == nullptr ? nullptr : start->previous();
         c != nullptr && !chain.contains(c); c = c->previous()) {
        chain.add(c);
    }
    return chain;
}

}  // namespace heal_internal
