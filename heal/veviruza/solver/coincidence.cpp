// Whether two surfaces coincide within the solver's limits, by their types,
// and the face operation built on it: a face takes the SURFACE of a
// coincident neighbour.

#include <cmath>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/torus.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

using QOR::position;
using QOR::unit_vector;
using QOR::vector;

namespace {

// The codes of two successive conditions and of two alternatives; their
// transforms do not matter to a coincidence test.
snap compose(snap a, snap b) {
    // Null transforms go in because only the code is wanted, but the call is still given somewhere
    // to write its output.
    ZM_Trans unused;
    return zm_compose_solve_results(a, nullptr, b, nullptr, &unused);
}

snap pick(snap a, snap b) {
    ZM_Trans unused;
    return zm_pick_solve_result(a, nullptr, b, nullptr, &unused);
}

// Whether a and b face opposite ways at p (a point of a): compares a's
// normal at p with b's normal at p's foot on b. Both evaluations are
// trapped, as a point may sit where a normal is undefined (a cone's apex).
// SNAP_UNREACHABLE when either fails, else `result` with *reversed set.
snap with_facing(const surface& a, const surface& b, const position& p, snap result,
                 int* reversed) {
    // The flag is set to 1 further down and never cleared here, so the caller must start it at 0.
    if (result == SNAP_UNREACHABLE) {
        return result;
    }
    unit_vector normal_a;
    if (trapped_call([&] { normal_a = a.point_normal(p); }) == 0) {
        return SNAP_UNREACHABLE;
    }
    position foot;
    unit_vector normal_b;
    if (zm_wrap_surface_point_perp(b, p, &foot, &normal_b, nullptr, nullptr, 0) == 0) {
        return SNAP_UNREACHABLE;
    }
    if (QOR::dot(normal_a, normal_b) < 0.0) {
        *reversed = 1;
    }
    return result;
}

// Scaling a radius to another, either sign: the step solve works on sizes,
// so both alternatives answer alike; kept as the test is defined.
snap same_radius(const ZM_Snap_Solver& solver, double ra, double rb) {
    ZM_Trans unused;
    const snap plain = solver.solve_scale(std::abs(ra), std::abs(rb), &unused);
    const snap negated = solver.solve_scale(-std::abs(ra), -std::abs(rb), &unused);
    return pick(plain, negated);
}

// The sign of the sine does not matter: a cylinder is a cone whose half-angle has a sine of nearly
// 0.
bool is_cylinder(const cone& c) {
    return std::abs(c.sine_angle()) < QOR::get_resnor();
}

}  // namespace

// Two planes coincide when a's normal can be turned onto b's and a's root point can be moved onto
// its own foot on b. The shift is measured square to b, so the two root points may lie far apart
// within the plane.
snap ZM_Snap_Solver::coincide_plane_plane(const surface& a_value, const surface& b_value,
                                          int* reversed) {
    const auto& a = static_cast<const plane&>(a_value);
    const auto& b = static_cast<const plane&>(b_value);
    ZM_Trans unused;
    const snap turn = solve_rotation(a.normal(), b.normal(), 0.0, &unused, QOR::x_axis);
    // This is set before the position has been tested, so a caller must look at the result before
    // it uses the flag.
    if (QOR::dot(a.normal(), b.normal()) < 0.0) {
        *reversed = 1;
    }
    position foot;
    if (zm_wrap_surface_point_perp(b, a.root_point(), &foot, nullptr, nullptr, nullptr, 0) == 0) {
        return SNAP_UNREACHABLE;
    }
    return compose(turn, solve_translation(a.root_point(), foot, 0.0, &unused));
}

snap ZM_Snap_Solver::coincide_sphere_sphere(const surface& a_value, const surface& b_value,
                                            int* reversed) {
    const auto& a = static_cast<const sphere&>(a_value);
    const auto& b = static_cast<const sphere&>(b_value);
    ZM_Trans unused;
    const snap result = compose(solve_translation(a.centre(), b.centre(), 0.0, &unused),
                                same_radius(*this, a.radius(), b.radius()));
    // The radii were compared without their signs, so the facing has to be read from normals at a
    // point of a. This one lies along z from the centre, 5 away for a radius of 5 or -5.
    const position p = a.centre() + vector(0, 0, std::abs(a.radius()));
    return with_facing(a, b, p, result, reversed);
}

snap ZM_Snap_Solver::coincide_torus_torus(const surface& a_value, const surface& b_value,
                                          int* reversed) {
    const auto& a = static_cast<const torus&>(a_value);
    const auto& b = static_cast<const torus&>(b_value);
    ZM_Trans unused;
    const snap placed = compose(solve_translation(a.centre(), b.centre(), 0.0, &unused),
                                solve_rotation(a.normal(), b.normal(), 0.0, &unused));
    const snap sized = compose(same_radius(*this, a.major_radius(), b.major_radius()),
                               same_radius(*this, a.minor_radius(), b.minor_radius()));
    unit_vector across;
    zm_perpendicular_unit_vector(&across, a.normal());
    // The point lies on the torus, in the plane through its centre square to the axis: radii 10
    // and 2 put it 12 from the centre.
    const position p = a.centre() + across * (a.major_radius() + a.minor_radius());
    return with_facing(a, b, p, compose(placed, sized), reversed);
}

namespace {

// The unit direction from the cone's base centre to its apex; the axis when
// the apex lies at the base centre, where that direction is undefined.
vector towards_apex(const cone& c, const position& apex) {
    const vector to_apex = apex - c.root_point();
    if (to_apex.len() > QOR::get_resabs()) {
        return QOR::normalise(to_apex);
    }
    return c.direction();
}

}  // namespace

// Works in stages: both must be cylinders or both true cones, then the axes must line up, then the
// sizes must agree. Cylinders need only matching radii at the end, while cones need matching
// half-angles and apexes that lie close together and on the same side.
snap ZM_Snap_Solver::coincide_cone_cone(const surface& a_value, const surface& b_value,
                                        int* reversed) {
    const auto& a = static_cast<const cone&>(a_value);
    const auto& b = static_cast<const cone&>(b_value);
    if (is_cylinder(a) != is_cylinder(b)) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans unused;
    position foot;
    const straight axis_b(b.root_point(), b.direction());
    if (zm_wrap_curve_point_perp(axis_b, a.root_point(), &foot, nullptr, nullptr, nullptr, 0) ==
        0) {
        return SNAP_UNREACHABLE;
    }
    // The base centre of a moves to its foot on b's axis, so an offset along the axis costs
    // nothing here. Two cylinders may differ by it; for cones the apex test further down takes it
    // into account.
    const snap aligned =
        compose(solve_rotation(a.direction(), b.direction(), 0.0, &unused, QOR::x_axis),
                solve_translation(a.root_point(), foot, 0.0, &unused));
    if (aligned == SNAP_UNREACHABLE) {
        return SNAP_UNREACHABLE;
    }
    snap result = SNAP_UNREACHABLE;
    if (is_cylinder(a)) {
        result = compose(aligned, solve_scale(a.major_axis().len(), b.major_axis().len(), &unused));
    } else {
        // A cone b opened out almost flat is refused before its apex is computed.
        if (std::abs(b.cosine_angle()) < QOR::get_resnor()) {
            return SNAP_UNREACHABLE;
        }
        position apex_a;
        position apex_b;
        zm_cone_apex(&apex_a, a);
        zm_cone_apex(&apex_b, b);
        // Each half-angle becomes a direction in the xy plane, so the turn between the two
        // directions is the difference of the half-angles: 30 and 31 degrees need a turn of 1
        // degree.
        const snap half_angles =
            solve_rotation(unit_vector(a.sine_angle(), a.cosine_angle(), 0.0),
                           vector(b.sine_angle(), b.cosine_angle(), 0.0), 0.0, &unused);
        const double apex_height = QOR::distance(apex_a, a.root_point());
        snap apexes = SNAP_UNREACHABLE;
        if (apex_height > QOR::get_resabs()) {
            // The apexes may differ by half a percent of a's apex height, whatever the move limit.
            // For a height of 40, a distance of 0.2 gives 0.5 and passes, while 0.3 gives 0.75 and
            // fails. An apex at the base centre would mean dividing by about 0, so that case uses
            // the translation solve.
            apexes = 100 * QOR::distance(apex_a, apex_b) / apex_height <= 0.5 ? SNAP_MOVED
                                                                              : SNAP_UNREACHABLE;
        } else {
            apexes = solve_translation(apex_a, apex_b, 0.0, &unused);
        }
        // Unit directions towards the apexes give about 1 for cones opening the same way and about
        // -1 for cones opening opposite ways, which the alignment of the axes alone need not tell
        // apart.
        const double along = QOR::dot(towards_apex(a, apex_a), towards_apex(b, apex_b));
        const snap same_side =
            along > 1.0 - max_angle && along < 1.0 + max_angle ? SNAP_MOVED : SNAP_UNREACHABLE;
        result = compose(aligned, compose(same_side, compose(half_angles, apexes)));
    }
    // The end of the major axis lies on the base ellipse, so the normal is taken away from the
    // apex as long as the base has a radius.
    return with_facing(a, b, a.root_point() + a.major_axis(), result, reversed);
}

// Counts the turns in the boundary the two faces share, and coincidence_class loosens its plane
// test when there is more than one direction. Null faces, or faces without a common edge, give 0.
int ZM_Snap_Solver::zm_count_face_edge_directions(FACE* f, FACE* g) const {
    if (f == nullptr || g == nullptr) {
        return 0;
    }
    ENTITY_LIST coedges;
    get_entities_of_type(COEDGE_TYPE, f, coedges);
    ENTITY_LIST shared;
    for (int i = 0; i < coedges.count(); ++i) {
        auto* ce = static_cast<COEDGE*>(coedges[i]);
        COEDGE* partner = ce->partner_or_null();
        if (partner != nullptr && ce->edge() != nullptr &&
            (get_face_of_coedge(partner) == g || get_face_of_coedge(ce) == g)) {
            shared.add(ce->edge());
        }
    }
    // The first shared edge always counts, whatever its direction; every
    // later one counts when it turns away from the last counted direction.
    int count = 0;
    vector running;
    for (int i = 0; i < shared.count(); ++i) {
        auto* e = static_cast<EDGE*>(shared[i]);
        const vector chord = zm_get_vertex_position(e->start()) - zm_get_vertex_position(e->end());
        // An edge that closes on itself has a zero chord, which cannot be normalised, so it adds
        // no direction.
        if (chord.is_zero()) {
            continue;
        }
        const unit_vector d = QOR::normalise(chord);
        const ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = find_edge_geombuild_attrib(e);
        const double edge_tol = a == nullptr ? -1.0 : a->tang_tol();
        // The edge's own tangent tolerance is used when it is positive; an edge with no attribute,
        // marked by -1, falls back to resnor.
        const double turn_tol = edge_tol > 0.0 ? edge_tol : QOR::get_resnor();
        // The sine ignores the sense of an edge, so chords along x, -x and y count 2. Comparing
        // with the last counted direction, not the previous edge, lets a slow bend add up until it
        // counts.
        if (count == 0 || QOR::cross(running, d).len() > turn_tol) {
            running = d;
            ++count;
        }
    }
    return count;
}

// Compares the faces' surfaces without changing either face. The flag is written only when the
// surfaces face opposite ways, so it must come in as 0.
snap ZM_Snap_Solver::coincidence_class(FACE* f, FACE* g, int* reversed) {
    if (f == nullptr || g == nullptr) {
        return SNAP_UNREACHABLE;
    }
    SURFACE* sf = zm_get_face_geometry(f);
    SURFACE* sg = zm_get_face_geometry(g);
    // Sharing one SURFACE needs no measuring, and the flag stays as it was.
    if (sf != nullptr && sf == sg) {
        return SNAP_HOLDS;
    }
    if (sf == nullptr || sg == nullptr || !sf->has_equation() || !sg->has_equation()) {
        return SNAP_UNREACHABLE;
    }
    const std::unique_ptr<surface> a(sf->equation().make_copy());
    const std::unique_ptr<surface> b(sg->equation().make_copy());
    // This comes before the types are compared, so a spline against a plane is unreachable and not
    // a pair without a rule.
    if (a->type() == surface_kind::spline || b->type() == surface_kind::spline) {
        return SNAP_UNREACHABLE;
    }
    if (a->type() != b->type()) {
        return SNAP_NO_RULE;
    }
    switch (a->type()) {
        case surface_kind::plane: {
            // A bent common boundary allows five times the limits, for this
            // test only; the limits are put back exactly afterwards.
            const double angle = max_angle;
            const double move = max_move;
            // One straight common boundary counts 1 and keeps the normal limits. An L-shaped one
            // counts 2, so a move limit of 0.01 becomes 0.05.
            if (zm_count_face_edge_directions(f, g) > 1) {
                max_angle *= 5;
                max_move *= 5;
            }
            const snap result = coincide_plane_plane(*a, *b, reversed);
            max_angle = angle;
            max_move = move;
            return result;
        }
        case surface_kind::cone:
            return coincide_cone_cone(*a, *b, reversed);
        case surface_kind::sphere:
            return coincide_sphere_sphere(*a, *b, reversed);
        case surface_kind::torus:
            return coincide_torus_torus(*a, *b, reversed);
        default:
            return SNAP_NO_RULE;
    }
}

// Gives f the SURFACE of g when the two coincide, and otherwise changes nothing and passes the
// code on. Pcurves are not touched here; share_surface carries them over afterwards. A second call
// for the same pair finds the shared SURFACE and does not flip the sense again.
snap ZM_Snap_Solver::snap_coincident_face(FACE* f, FACE* g) {
    int reversed = 0;
    const snap result = coincidence_class(f, g, &reversed);
    if (result != SNAP_HOLDS && result != SNAP_MOVED) {
        return result;
    }
    zm_set_face_geometry(f, zm_get_face_geometry(g));
    if (reversed != 0) {
        // The new surface's normal points the other way, so the sense is flipped to keep the face
        // looking to the same side as before.
        zm_set_face_sense(f, zm_get_face_sense(f) == 0 ? 1 : 0);
    }
    return SNAP_MOVED;
}
