#pragma once
// Shared steps of the solver's body tests.

#include <gtest/gtest.h>

#include <cmath>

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

// A flat bicubic patch over the parallelogram from `corner` along `u` and
// `v` (its parameters), its normal along u x v.
inline SPLINE* flat_spline(const QOR::position& corner, const QOR::vector& u,
                           const QOR::vector& v) {
    bs3_surface patch = kernel_test::make_bicubic_patch(0.0);
    bs3_surface_array a = bs3_surface_to_array(patch);
    bs3_surface_delete(patch);
    for (QOR::position& q : a.ctrlpts) {
        q = corner + u * q.x() + v * q.y();
    }
    return new SPLINE(spline(bs3_surface_from_ctrlpts(a)));
}

// A spline in place of the plane x = `x` over its unit square in y and z,
// its parameters along y and z.
inline SPLINE* unit_square_spline_at_x(double x) {
    return flat_spline(QOR::position(x, 0, 0), QOR::vector(0, 1, 0), QOR::vector(0, 0, 1));
}

// A spline in place of the plane z = `z` over the square of side `side`
// centred at (x, y), its normal up.
inline SPLINE* square_spline_at_z(double x, double y, double z, double side) {
    return flat_spline(QOR::position(x - side / 2, y - side / 2, z), QOR::vector(side, 0, 0),
                       QOR::vector(0, side, 0));
}

// The body's face on a plane z = `z` with its normal up whose loop holds a
// vertex within `near` of (x, y) in its plane; null when none.
inline FACE* upward_plane_face_near(BODY* body, double x, double y, double z, double near) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (!is_PLANE(f->geometry())) {
            continue;
        }
        const auto* p = static_cast<const PLANE*>(f->geometry());
        const double up = f->sense() == REVERSED ? -p->normal().z() : p->normal().z();
        if (up < 1.0 - 1e-9 || std::abs(p->root_point().z() - z) > 1e-6) {
            continue;
        }
        ENTITY_LIST vertices;
        get_vertices(f, vertices);
        for (int j = 0; j < vertices.count(); ++j) {
            const QOR::position q = static_cast<VERTEX*>(vertices[j])->geometry()->coords();
            if (std::hypot(q.x() - x, q.y() - y) <= near) {
                return f;
            }
        }
    }
    return nullptr;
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
