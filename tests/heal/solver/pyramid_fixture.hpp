#pragma once
// A square pyramid whose apex is the one vertex where four analytic faces
// meet, its four side planes moved off the apex by chosen amounts: the
// fixture of the unstable-vertex tests.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/transf.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace solver_test {

using kernel_test::polygon;

inline const plane& plane_of(const SURFACE* s) {
    return static_cast<const plane&>(s->equation());
}

inline double distance_to_plane(const SURFACE* s, const QOR::position& p) {
    const plane& pl = plane_of(s);
    return std::abs(QOR::dot(p - pl.root_point(), pl.normal()));
}

inline std::string saved(BODY* body) {
    return save_entities(kernel_test::one(body));
}

// A square pyramid over [-1, 1]^2 with its apex at (0, 0, 1), each side
// plane moved along its normal by its offset, so that the four side planes
// miss a common point: the apex is the one vertex where four analytic
// faces meet (the base corners have three).
struct pyramid {
    BODY* body = nullptr;
    VERTEX* apex = nullptr;
    std::vector<SURFACE*> sides;
    ATTRIB_ZM_AGGR_ANALYTIC* aggr = nullptr;

    explicit pyramid(const std::array<double, 4>& offsets, bool with_aggregate = true) {
        const std::vector<QOR::position> corners = {
            {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}};
        const std::vector<polygon> faces = {
            {0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
        body = kernel_test::body_of_shell(
            kernel_test::build_shell(corners, faces, true, SINGLE_SIDED, true));
        ENTITY_LIST list;
        get_faces(body, list);
        for (int i = 1; i < list.count(); ++i) {
            SURFACE* s = static_cast<FACE*>(list[i])->geometry();
            s->transform(QOR::translate_transf(offsets[static_cast<std::size_t>(i - 1)] *
                                               QOR::vector(plane_of(s).normal())));
            sides.push_back(s);
        }
        ENTITY_LIST vertices;
        get_vertices(body, vertices);
        for (int i = 0; i < vertices.count(); ++i) {
            auto* v = static_cast<VERTEX*>(vertices[i]);
            if ((v->geometry()->coords() - QOR::position(0, 0, 1)).len() < 1e-12) {
                apex = v;
            }
        }
        if (with_aggregate) {
            aggr = new ATTRIB_ZM_AGGR_ANALYTIC(body);
        }
    }
    ~pyramid() { kernel_test::delete_model(body); }
    pyramid(const pyramid&) = delete;
    pyramid& operator=(const pyramid&) = delete;

    QOR::position place() const { return apex->geometry()->coords(); }
    // How many side planes pass through the apex within resabs.
    int sides_through_apex() const {
        int n = 0;
        for (const SURFACE* s : sides) {
            n += distance_to_plane(s, place()) <= QOR::get_resabs() ? 1 : 0;
        }
        return n;
    }
    // Sides i and j in one unstable-vertex group, as an earlier stage would
    // have left them.
    void group(int i, int j) {
        for (SURFACE* s :
             {sides[static_cast<std::size_t>(i)], sides[static_cast<std::size_t>(j)]}) {
            if (zm_find_uvertex_group_attrib(s) == nullptr) {
                new ATTRIB_ZM_UVERTEX_GROUP(s, new GROUP);
            }
        }
        zm_merge_uvertex_groups(sides[static_cast<std::size_t>(i)],
                                sides[static_cast<std::size_t>(j)]);
    }
};

}  // namespace solver_test
