#pragma once
// Shared steps of the solver's body tests.

#include <gtest/gtest.h>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace solver_test {

// Marks the body for healing with an attribute on every entity, as the
// analytic stages find it.
inline BODY* marked(BODY* body) {
    EXPECT_EQ(zm_attach_healing_attribs(body), 1);
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    return body;
}

// A spline in place of the plane x = `x` over its unit square in y and z:
// a flat bicubic patch, its parameters along y and z.
inline SPLINE* unit_square_spline_at_x(double x) {
    bs3_surface patch = kernel_test::make_bicubic_patch(0.0);
    bs3_surface_array a = bs3_surface_to_array(patch);
    bs3_surface_delete(patch);
    for (QOR::position& q : a.ctrlpts) {
        q = QOR::position(x, q.x(), q.y());
    }
    return new SPLINE(spline(bs3_surface_from_ctrlpts(a)));
}

// The one edge of a body whose first face's loop holds a single coedge, as
// the cylinder-and-plane fixture has.
inline EDGE* line_of(BODY* body) {
    return body->lump()->shell()->face()->loop()->start()->edge();
}

// The body's first face on a cone or cylinder (a fillet's), or null.
inline FACE* first_cone_face(BODY* body) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (is_CONE(f->geometry())) {
            return f;
        }
    }
    return nullptr;
}

}  // namespace solver_test
