/*
 * Judges whether edges between analytic faces that look tangential are really tangent. An edge
 * leads to the faces on its two sides, and a solver context made for the first face's body is
 * asked whether their snap condition already holds. The check of a single edge falls back on
 * comparing the surfaces' axes when the solver says no, while the check of a whole body has no
 * such fallback and stops at the first edge that fails.
 */
#include "heal/veviruza/solver/edge_tangency.hpp"

#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/solver_numeric.hpp"
#include "heal/veviruza/topclean/edge_g1.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/cone.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// The faces of the edge's first coedge and of its distinct partner; false
// when the coedge has no such partner.
bool faces_of_edge(EDGE* e, FACE** f, FACE** g) {
    // The outputs are written only on success, and even then a face may be null, so callers test
    // the faces separately.
    COEDGE* first = e == nullptr ? nullptr : e->coedge();
    COEDGE* partner = first == nullptr ? nullptr : first->partner_or_null();
    if (partner == nullptr) {
        return false;
    }
    *f = get_face_of_coedge(first);
    *g = get_face_of_coedge(partner);
    return true;
}

// The distance between the axis lines of two cones.
double axis_distance(const cone& a, const cone& b) {
    // For parallel axes along z with roots (0,0,0) and (3,4,10) the part across is (3,4,0), a
    // distance of 5.
    const QOR::vector across = b.root_point() - a.root_point();
    const QOR::vector normal = QOR::cross(a.direction(), b.direction());
    if (normal.is_zero(QOR::get_resnor())) {
        // Parallel axes have no common normal: the part of the offset
        // across the first axis is their distance.
        return (across - a.direction() * QOR::dot(across, a.direction())).len();
    }
    return std::fabs(QOR::dot(across, QOR::normalise(normal)));
}

}  // namespace

int zm_edge_faces_already_tangent(EDGE* e) {
    FACE* f = nullptr;
    FACE* g = nullptr;
    if (!faces_of_edge(e, &f, &g)) {
        return 0;
    }
    // The context is a stack record: its destructor writes the counters
    // back whether the solve returns or raises.
    ZM_Snap_Solver context(f == nullptr ? nullptr : static_cast<BODY*>(zm_find_owner_body(f)));
    // The solver needs somewhere to put a motion; it is dropped, as only the status matters here.
    ZM_Trans motion;
    return context.snap_two_faces(f, g, &motion) == SNAP_HOLDS ? 1 : 0;
}

int zm_cone_axes_tangent_apart(SURFACE* s1, SURFACE* s2) {
    if (s1 == nullptr || s2 == nullptr) {
        return 0;
    }
    if (is_PLANE(s1) && is_PLANE(s2)) {
        return 1;
    }
    if (!is_CONE(s1) || !is_CONE(s2)) {
        return 0;
    }
    const cone& a = static_cast<CONE*>(s1)->equation();
    const cone& b = static_cast<CONE*>(s2)->equation();
    // The axes must be as far apart as the radii differ, which is one circle touching another from
    // inside: radii 5 and 3 pass with axes 2 apart, not 8.
    const double radii = std::fabs(a.major_axis().len() - b.major_axis().len());
    return zm_in_band(axis_distance(a, b), radii, QOR::get_resabs());
}

int zm_analytic_edge_tangency_ok(EDGE* edge) {
    FACE* f1 = nullptr;
    FACE* f2 = nullptr;
    if (!faces_of_edge(edge, &f1, &f2)) {
        return 0;
    }
    SURFACE* s1 = f1 == nullptr ? nullptr : zm_get_face_geometry(f1);
    SURFACE* s2 = f2 == nullptr ? nullptr : zm_get_face_geometry(f2);
    if (s1 == nullptr || s2 == nullptr) {
        return 0;
    }
    // A spline face is outside this analytic test and passes unjudged.
    if (is_SPLINE(s1) || is_SPLINE(s2)) {
        return 1;
    }
    // An edge that is not tangential has nothing to prove and passes below.
    if (zm_is_analytic_edge_tangential(edge, 0) != 0 && zm_edge_faces_already_tangent(edge) == 0) {
        return zm_cone_axes_tangent_apart(s1, s2);
    }
    return 1;
}

int zm_is_analytic_tangency_good(BODY* body) {
    if (body == nullptr) {
        return 1;
    }
    ENTITY_LIST edges;
    get_entities_of_type(EDGE_TYPE, body, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e == nullptr || zm_is_analytic_edge_tangential(e, 0) == 0) {
            continue;
        }
        // All three conditions must be met. A tangential edge without a partner coedge fails the
        // second, so it makes the whole body fail.
        if (zm_is_healing_required(e) != 0 || zm_edge_faces_already_tangent(e) == 0 ||
            zm_check_edge_g1(e, 1, QOR::get_resnor(), nullptr, nullptr) == 0) {
            return 0;
        }
    }
    return 1;
}
