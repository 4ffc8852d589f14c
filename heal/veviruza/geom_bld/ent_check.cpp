/*
 * Answers yes-or-no questions about edges, shells and bodies as 1 or 0, and measures edge lengths
 * and tolerances for them. The tests of a whole entity gather or walk its edges, pass over those
 * without a curve and stop at the first edge that fails. The tests for short edges compare the
 * distance between the ends first and measure the length along the curve only when that distance
 * is small enough. A length of -1 means it could not be measured, and callers must keep it apart
 * from a short one.
 */
#include "heal/veviruza/geom_bld/ent_check.hpp"

#include <algorithm>
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/geom_bld/check_helpers_impl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/heal_errors.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/curve.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_api.hpp"
#include "platform/kernel/topology_query.hpp"

using namespace geom_check;

namespace {

// The edges under the entity, tolerant edges included.
ENTITY_LIST edges_under(ENTITY* entity) {
    ENTITY_LIST edges;
    get_entities_of_type(EDGE_TYPE, entity, edges);
    return edges;
}

// A shared edge whose first coedge and partner point at each other: the
// two-coedge kind.
bool partners_point_back(EDGE* edge) {
    // Two partner steps return to the start only in a ring of two. With three coedges a, b and c
    // round the edge, two steps from a end at c, so the edge fails.
    COEDGE* first = edge->coedge();
    return zm_get_partner_coedge(zm_get_partner_coedge(first)) == first;
}

// The list must hold edges only, as each entry is cast unchecked. An empty list, or one whose
// edges all lack a curve, gives true.
template <class Visit>
bool all_edges_with_curve(ENTITY_LIST& edges, Visit ok) {
    int index = 0;
    for (ENTITY* e = edges.next_from(index); e != nullptr; e = edges.next_from(++index)) {
        auto* edge = static_cast<EDGE*>(e);
        if (edge_curve(edge) != nullptr && !ok(edge)) {
            return false;
        }
    }
    return true;
}

// Raises the error of a gathering call that failed: a check that could not
// look at the model must not pass it.
void raise_if_failed(const outcome& result) {
    if (!result.ok()) {
        sys_error(result.error_number(), result.get_error_info());
    }
}

}  // namespace

// Analytic here means having a surface that is not a spline. The two faces are not compared, so a
// seam on a single analytic face also gives 1; a free edge gives 0.
int zm_is_analytic_analytic_edge(EDGE* edge) {
    if (raw_partner_of_first(edge) == nullptr) {
        return 0;
    }
    FACE* f1 = first_face(edge);
    FACE* f2 = second_face(edge);
    if (f1 == nullptr || f2 == nullptr) {
        return 0;
    }
    const surface* s1 = face_surface(f1);
    const surface* s2 = face_surface(f2);
    if (s1 == nullptr || s2 == nullptr || is_spline_surface(s1) || is_spline_surface(s2)) {
        return 0;
    }
    return 1;
}

int zm_is_near_closed_edge(EDGE* edge, double tol) {
    if (edge == nullptr) {
        return 0;
    }
    const double chord = edge_chord(edge);
    // Ends that coincide within the resolution settle the matter whatever tol and the length are.
    if (chord < QOR::get_resabs()) {
        return 1;
    }
    ATTRIB_ZM_ENT_STITCH_EDGE* stitch = find_edge_stitch_attrib(edge);
    // Without a stitch attribute the box tolerance is -1, which makes the smaller limit negative,
    // so an edge whose ends lie apart is never near closed.
    const double box = stitch != nullptr ? stitch->box_tol() : -1.0;
    if (chord > std::min(box, tol)) {
        return 0;
    }
    const double length = zm_edge_length(edge);
    // The edge must run far out and come back: with ends 0.01 apart its length has to exceed 0.2.
    // An unmeasured length of -1 gives 0.
    return length > 20.0 * chord ? 1 : 0;
}

// A seam, with both coedges on one face, gives 0, and so does a free edge.
int zm_is_edge_between_two_faces(EDGE* edge) {
    COEDGE* partner = raw_partner_of_first(edge);
    FACE* other = get_face_of_coedge(partner);
    if (other == nullptr || face_surface(other) == nullptr) {
        return 0;
    }
    return other != first_face(edge) ? 1 : 0;
}

// Both the chord and the length must be small, since a long edge that is nearly closed has a short
// chord too. The chord may equal tol, while the length must stay below it.
int zm_is_small_edge(EDGE* edge, double tol) {
    if (edge == nullptr) {
        return 0;
    }
    QOR::position p0;
    QOR::position p1;
    ntq_get_ends_of_edge(edge, p0, p1, 1);
    if (QOR::distance(p0, p1) > tol) {
        return 0;
    }
    const double length = zm_edge_length(edge);
    // The lower bound keeps out the -1 of a length that could not be measured.
    return length >= 0.0 && length < tol ? 1 : 0;
}

// An empty list gives 1; an entry that is not an edge gives 0.
int zm_are_small_edges(ENTITY_LIST& edges, double tol) {
    int index = 0;
    for (ENTITY* e = edges.next_from(index); e != nullptr; e = edges.next_from(++index)) {
        if (!is_EDGE(e) || !zm_is_small_edge(static_cast<EDGE*>(e), tol)) {
            return 0;
        }
    }
    return 1;
}

// Free edges pass here, so an open sheet can give 1; zm_all_edges_manifold differs in that it
// refuses them.
int zm_has_no_nonmanifold_edges(ENTITY* entity) {
    ENTITY_LIST edges = edges_under(entity);
    return all_edges_with_curve(
               edges,
               [](EDGE* edge) { return !zm_is_edge_shared(edge) || partners_point_back(edge); })
               ? 1
               : 0;
}

int zm_all_edges_manifold(ENTITY* entity, int* out) {
    if (out != nullptr) {
        *out = 0;
    }
    ENTITY_LIST edges = edges_under(entity);
    return all_edges_with_curve(
               edges,
               [](EDGE* edge) { return zm_is_edge_shared(edge) && partners_point_back(edge); })
               ? 1
               : 0;
}

namespace {

// Whether every edge with a curve on the body's faces is shared, walked
// without gathering: the schedule asks after every pass, and an open body
// answers at its first free edge.
bool face_edges_all_shared(BODY* body) {
    for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
        for (SHELL* shell = lump->shell(); shell != nullptr; shell = shell->next()) {
            for (FACE* face = shell->first_face(); face != nullptr; face = face->next_face()) {
                for (LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
                    COEDGE* first = loop->start();
                    // The coedges may form a ring or an open chain, so the walk ends either back
                    // at the first one or at null.
                    for (COEDGE* c = first; c != nullptr;) {
                        EDGE* edge = c->edge();
                        if (edge != nullptr && edge_curve(edge) != nullptr &&
                            zm_is_edge_shared(edge) == 0) {
                            return false;
                        }
                        c = c->next();
                        if (c == first) {
                            break;
                        }
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace

// A body with a wire takes the gathering way, because the walk over faces would not reach the
// wire's edges.
int zm_is_body_closed(BODY* body) {
    const auto shared = [](EDGE* edge) { return zm_is_edge_shared(edge) != 0; };
    if (body != nullptr && body->wire() == nullptr) {
        return face_edges_all_shared(body) ? 1 : 0;
    }
    ENTITY_LIST edges;
    get_edges(body, edges);
    return all_edges_with_curve(edges, shared) ? 1 : 0;
}

// An empty list gives 1, and an entry that is not a body makes the answer 0, just as an open body
// does.
int zm_are_bodies_closed(ENTITY_LIST& bodies) {
    int result = 1;
    int index = 0;
    for (ENTITY* e = bodies.next_from(index); e != nullptr; e = bodies.next_from(++index)) {
        if (!is_BODY(e)) {
            result = 0;
        } else if (!zm_is_body_closed(static_cast<BODY*>(e))) {
            return 0;
        }
    }
    return result;
}

// An edge qualifies in one of two ways: its parameter range has collapsed although its ends lie
// apart, or its chord, length and shape are all short.
int zm_is_removable_short_edge(EDGE* edge, double tol) {
    if (edge == nullptr) {
        return 0;
    }
    const double resabs = QOR::get_resabs();
    QOR::position p0;
    QOR::position p1;
    ntq_get_ends_of_edge(edge, p0, p1, 0);
    const double chord = QOR::distance(p0, p1);
    double ts = 0.0;
    double te = 0.0;
    // Stays false when no range was found; otherwise the zeros in ts and te would pass for a
    // collapsed range.
    bool range_known = false;
    if (version_below(bv::v2180000)) {
        range_known = ntq_get_params_of_edge(edge, ts, te, 0) != 0;
    } else if (edge_curve(edge) != nullptr) {
        const QOR::interval range = edge->curve_param_range();
        range_known = !range.empty();
        ts = range.start_pt();
        te = range.end_pt();
    }
    // This case ignores tol: ends 0.05 apart with equal parameters qualify even when tol is 0.001.
    if (range_known && resabs < chord && chord < 0.1 && std::fabs(ts - te) < QOR::get_resnor()) {
        return 1;
    }
    if (chord > tol) {
        return 0;
    }
    const double length = zm_calculate_edge_length(edge, 0);
    return length >= 0.0 && length < tol && zm_is_short_edge_shape(edge, tol) ? 1 : 0;
}

// Compares how far the curve's middle lies from the edge's start with the widest spread of four
// end points, so that a loop with close ends is not taken for a short edge. An edge without a
// curve passes; one whose points cannot be evaluated does not.
int zm_is_short_edge_shape(EDGE* edge, double tol) {
    const curve* c = edge_curve(edge);
    if (c == nullptr) {
        return 1;
    }
    const QOR::interval range = edge->curve_param_range();
    QOR::position middle;
    if (range.empty() || !zm_wrap_curve_eval_position(*c, range.mid_pt(), &middle)) {
        return 0;
    }
    QOR::position points[4];
    ntq_get_ends_of_edge(edge, points[0], points[1], 0);
    // The ends of the curve stored on the edge itself; an unbounded curve
    // is taken over the edge.
    CURVE* own = edge->geometry();
    const curve* stored = own != nullptr && own->has_equation() ? &own->equation() : c;
    const QOR::interval stored_range =
        stored->param_range().bounded() ? stored->param_range() : range;
    if (!zm_wrap_curve_eval_position(*stored, stored_range.start_pt(), &points[2]) ||
        !zm_wrap_curve_eval_position(*stored, stored_range.end_pt(), &points[3])) {
        return 0;
    }
    double d = 0.0;
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            d = std::max(d, QOR::distance(points[i], points[j]));
        }
    }
    const double m = QOR::distance(middle, points[0]);
    // With all four points together the spread gives no scale, so tol decides, and only a middle
    // exactly at tol goes on to the ratio below.
    if (d < QOR::get_resabs()) {
        if (m < tol) {
            return 1;
        }
        if (m > tol) {
            return 0;
        }
    }
    // m / d <= 100 without dividing by a d that may be 0.
    return m <= 100.0 * d ? 1 : 0;
}

// Gives 0 for an edge without a curve and -1 when the range or the length cannot be had.
// use_recorded matters only in the older branch.
double zm_calculate_edge_length(EDGE* edge, int use_recorded) {
    const curve* c = edge_curve(edge);
    if (c == nullptr) {
        return 0.0;
    }
    double t0 = 0.0;
    double t1 = 0.0;
    if (version_below(bv::v2130000)) {
        if (!ntq_get_params_of_edge(edge, t0, t1, use_recorded)) {
            return -1.0;
        }
    } else {
        const QOR::interval range = edge->curve_param_range();
        if (range.empty()) {
            return -1.0;
        }
        t0 = range.start_pt();
        t1 = range.end_pt();
    }
    double length = 0.0;
    if (!curve_length(*c, std::min(t0, t1), std::max(t0, t1), length)) {
        return -1.0;
    }
    return std::fabs(length);
}

// The stitch attribute's length takes precedence over a calculated one.
double zm_edge_length(EDGE* edge) {
    if (ATTRIB_ZM_ENT_STITCH_EDGE* stitch =
            edge == nullptr ? nullptr : find_edge_stitch_attrib(edge)) {
        return stitch->get_len();
    }
    return zm_calculate_edge_length(edge, 1);
}

double zm_vertex_geombuild_tol(VERTEX* vertex) {
    ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* a =
        vertex == nullptr ? nullptr : find_vertex_geombuild_attrib(vertex);
    return a == nullptr ? QOR::get_resabs() : a->geombuild_tol();
}

// Falls back to the resolution without an attribute. The edge rebuild takes this value when its
// caller's tolerance is below the resolution, and ten times it as the least limit for a single
// candidate.
double zm_edge_geombuild_tol(EDGE* edge) {
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = edge == nullptr ? nullptr : find_edge_geombuild_attrib(edge);
    return a == nullptr ? QOR::get_resabs() : a->geombuild_tol();
}

// An entity list holds each entity once, so a vertex shared by shells makes the merged list
// shorter than the sum: two shells of 8 vertices sharing one give 16 against 15. The function then
// raises instead of returning 0.
int zm_check_shells_share_no_vertices(ENTITY* entity) {
    ENTITY_LIST shells;
    raise_if_failed(api_get_shells(entity, shells));
    ENTITY_LIST vertices;
    int sum = 0;
    int index = 0;
    for (ENTITY* s = shells.next_from(index); s != nullptr; s = shells.next_from(++index)) {
        ENTITY_LIST of_shell;
        raise_if_failed(api_get_vertices(s, of_shell));
        sum += of_shell.iteration_count();
        vertices.add(of_shell);
    }
    if (sum != vertices.iteration_count()) {
        sys_error(veviruza_error_code(veviruza_error::UNACCEPTABLE_MODEL));
    }
    return 1;
}
