#pragma once
// Shared steps of the solver's body tests.

#include <gtest/gtest.h>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "platform/kernel/topology.hpp"

namespace solver_test {

// Marks the body for healing with an attribute on every entity, as the
// analytic stages find it.
inline BODY* marked(BODY* body) {
    EXPECT_EQ(zm_attach_healing_attribs(body), 1);
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    return body;
}

// The one edge of a body whose first face's loop holds a single coedge, as
// the cylinder-and-plane fixture has.
inline EDGE* line_of(BODY* body) {
    return body->lump()->shell()->face()->loop()->start()->edge();
}

}  // namespace solver_test
