/*
 * Tests that decide whether a very short edge can be merged into, or collapsed onto, the edge
 * beside it in its loop. The length test, zm_is_short_free_edge, comes first in the merge and
 * collapse decisions, since it settles most of the cost before curves are extended or projected.
 * Merging then asks whether the neighbour's lengthened curve runs along the short edge; collapsing
 * asks whether the short edge folds back over a much longer neighbour. Two further queries look
 * for vertices close to the edge, in other bodies or in its own. The tests keep no state between
 * calls and answer 0 when geometry they need is absent.
 */
#include "heal/veviruza/stitch/short_free_edges.hpp"
#include "heal/veviruza/stitch/short_free_edges_impl.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "heal/veviruza/SDK/box_overlap.hpp"
#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/geom_bld/curve_check.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/positions.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

// Turns the curve's direction at p into the direction in which the edge's first coedge runs. Edge
// and coedge can each reverse the curve, so two reversals cancel and only one of them flips the
// sign. An edge without a coedge counts as having a forward one.
QOR::vector zm_coedge_direction(EDGE* edge, const curve& c, const QOR::position& p) {
    const QOR::vector d = c.point_direction(p);
    const bool edge_reversed = zm_get_edge_sense(edge) == REVERSED;
    const bool coedge_reversed =
        edge->coedge() != nullptr && zm_get_coedge_sense(edge->coedge()) == REVERSED;
    return edge_reversed != coedge_reversed ? -d : d;
}

namespace {

// A copy of the curve reaching over `reach`: an intcurve is extended; lines
// and ellipses already reach everywhere along themselves. Null on failure.
std::unique_ptr<curve> extended_copy(const curve& c, const QOR::interval& reach) {
    // Only an intcurve is bounded by its own data, so other curve types are copied as they are and
    // reach is ignored for them.
    if (c.type() != curve_type::intcurve) {
        return std::unique_ptr<curve>(c.make_copy());
    }
    curve* copy = nullptr;
    const int ok = zm_wrap_extend_intcurve(static_cast<const intcurve&>(c), copy, reach);
    // The raw pointer is taken over before ok is examined, so a curve handed back along with a
    // failure is still freed.
    std::unique_ptr<curve> owned(copy);
    return ok != 0 ? std::move(owned) : nullptr;
}

// The distance between the curve's ends over the edge, a lower bound of
// its length that costs two evaluations; -1 when it cannot be had.
double curve_chord(EDGE* edge) {
    CURVE* geometry = zm_get_edge_geometry(edge);
    if (geometry == nullptr || !geometry->has_equation()) {
        return -1.0;
    }
    const QOR::interval range = edge->curve_param_range();
    // An unbounded range has no end points to evaluate. The -1 answered here means unknown:
    // longer_than is false for it with any limit of zero or more, so the decision falls through to
    // the real length.
    if (range.empty() || !range.bounded()) {
        return -1.0;
    }
    QOR::position p0;
    QOR::position p1;
    if (zm_wrap_curve_eval_position(geometry->equation(), range.start_pt(), &p0) == 0 ||
        zm_wrap_curve_eval_position(geometry->equation(), range.end_pt(), &p1) == 0) {
        return -1.0;
    }
    return (p1 - p0).len();
}

// Whether a chord shows the edge longer than limit; rounding of the
// evaluations must not make a short edge look long.
bool longer_than(double chord, double limit) {
    return chord > limit * (1.0 + 1e-9) + QOR::get_resmch();
}

}  // namespace

// Only length is tested here; a caller that needs an unshared edge asks zm_is_edge_shared itself,
// as zm_is_collapsible_short_edge does. An unknown length, given as a negative number, answers 0.
int zm_is_short_free_edge(EDGE* edge, const ntq_stitch_options* options) {
    const double current = options == nullptr ? 0.0 : options->current_tol;
    // During a pass the limit is at most the pass tolerance: an edge whose
    // ends lie farther apart is long, without its box tolerance or length.
    const double chord = curve_chord(edge);
    if (current > 0.0 && longer_than(chord, current)) {
        return 0;
    }
    ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(edge);
    double limit = a != nullptr ? a->box_tol() : current;
    // The attribute's tolerance may tighten the pass tolerance but not loosen it: with a pass
    // tolerance of 0.01, a box tolerance of 0.05 becomes 0.01 and one of 0.004 stays. A negative
    // box tolerance is replaced too, but only during a pass; with no pass tolerance it stays
    // negative and the next test answers 0.
    if (current > 0.0 && (limit > current || limit < 0.0)) {
        limit = current;
    }
    // The chord is tried again because the limit may now be below the pass tolerance, which can
    // still spare the length computation.
    if (limit < 0.0 || longer_than(chord, limit)) {
        return 0;
    }
    const double length = a != nullptr ? a->get_len() : zm_edge_length(edge);
    return length >= 0.0 && length <= limit ? 1 : 0;
}

// One accepting side is enough, and next is tried before previous. The callee picks which of the
// two edges is the short one, so a neighbour can also qualify by being short itself when this edge
// is not.
int zm_is_short_edge_mergeable(EDGE* edge, const ntq_stitch_options* options) {
    COEDGE* c = edge == nullptr ? nullptr : edge->coedge();
    if (c == nullptr) {
        return 0;
    }
    for (COEDGE* neighbour : {c->next(), c->previous()}) {
        if (neighbour != nullptr &&
            zm_short_edge_continues_neighbour(edge, neighbour->edge(), options) != 0) {
            return 1;
        }
    }
    return 0;
}

// The arguments may come in either order: the first one that passes the length test becomes the
// short edge s, and the other, o, supplies the curve to be extended. If both are short, e1 is s.
int zm_short_edge_continues_neighbour(EDGE* e1, EDGE* e2, const ntq_stitch_options* options) {
    if (e1 == nullptr || e2 == nullptr || e1 == e2) {
        return 0;
    }
    EDGE* s = nullptr;
    EDGE* o = nullptr;
    if (zm_is_short_free_edge(e1, options) != 0) {
        s = e1;
        o = e2;
    } else if (zm_is_short_free_edge(e2, options) != 0) {
        s = e2;
        o = e1;
    } else {
        return 0;
    }
    COEDGE* c = s->coedge();
    if (c == nullptr) {
        return 0;
    }
    const bool o_is_next = c->next() != nullptr && c->next()->edge() == o;
    // In a loop of just two edges, o is both next and previous; it then counts as next, which
    // fixes the common vertex q as the coedge's end.
    const bool o_is_previous = !o_is_next && c->previous() != nullptr && c->previous()->edge() == o;
    if (!o_is_next && !o_is_previous) {
        return 0;
    }
    CURVE* sc = zm_get_edge_geometry(s);
    CURVE* oc = zm_get_edge_geometry(o);
    if (sc == nullptr || oc == nullptr || !sc->has_equation() || !oc->has_equation()) {
        return 0;
    }
    const QOR::position q = zm_get_vertex_position(o_is_next ? c->end() : c->start());
    // A short edge whose ends coincide is refused, since it does not lead from the common vertex
    // to a distinct second one.
    if ((zm_get_vertex_position(c->start()) - zm_get_vertex_position(c->end())).len() <
        QOR::get_resabs()) {
        return 0;
    }
    const double diagonal = options == nullptr ? -1.0 : options->box_diagonal;
    // The allowed distance scales with the model: a diagonal of 1000 gives 0.1, and a tiny one is
    // held at resabs. Without options, or with a negative diagonal, it is 0.01.
    const double dist = diagonal < 0.0 ? 0.01 : std::max(1e-4 * diagonal, QOR::get_resabs());
    // The edges' own ranges: a line's curve range is unbounded.
    const QOR::interval s_range = s->curve_param_range();
    const QOR::interval o_range = o->curve_param_range();
    // Each side gains the sum of both ranges: for o over 0 to 10 and s over 0 to 1, the extended
    // curve covers -11 to 21, so it reaches past the common vertex at whichever end that lies.
    const double widen = o_range.length() + s_range.length();
    const std::unique_ptr<curve> extended =
        extended_copy(oc->equation(), {o_range.start_pt() - widen, o_range.end_pt() + widen});
    if (extended == nullptr) {
        return 0;
    }
    const QOR::unit_vector t = sc->equation().point_direction(q);
    const QOR::unit_vector u = extended->point_direction(q);
    // The length of the cross product ignores sign, so this rejects a sharp corner but lets
    // opposite directions through; the dot product below tells those apart.
    if (QOR::cross(t, u).len() > zm_quarter_turn) {
        return 0;
    }
    // Both directions follow the coedges, so a positive product means that the path passes through
    // q and carries on. Zero or less means that it doubles back, which is a fold and not a
    // continuation.
    if (QOR::dot(zm_coedge_direction(s, sc->equation(), q), zm_coedge_direction(o, *extended, q)) <=
        0.0) {
        return 0;
    }
    const double tan = o_is_next ? (options == nullptr ? 0.0 : options->tang_tol) : 4.0;
    const int samples = o_is_next ? 4 : 10;
    return zm_curve_matches_edge(*extended, s, dist, tan, samples, 1);
}

// -------- collapsible short edges --------

namespace {

double chord_of(EDGE* e) {
    return (zm_get_vertex_position(e->start()) - zm_get_vertex_position(e->end())).len();
}

bool has_curve(EDGE* e) {
    CURVE* c = zm_get_edge_geometry(e);
    return c != nullptr && c->has_equation();
}

// The vertex of the short edge that the neighbour does not share; null when
// the two share no vertex.
VERTEX* far_vertex(EDGE* e, EDGE* neighbour) {
    const auto touches = [neighbour](VERTEX* v) {
        return v == neighbour->start() || v == neighbour->end();
    };
    if (touches(e->start())) {
        return e->end();
    }
    return touches(e->end()) ? e->start() : nullptr;
}

// Whether the far vertex's foot lies on the neighbour, inside it and close
// compared with the short edge's length g.
bool folds_onto(EDGE* n, VERTEX* w, double g, const ntq_stitch_options* options) {
    const curve& nc = zm_get_edge_geometry(n)->equation();
    double u0 = 0.0;
    double u1 = 0.0;
    // Before this version the parameters come from a call that can fail; from it on they are read
    // straight from the edge's curve range.
    if (version_below(bv::v2180000)) {
        if (ntq_get_params_of_edge(n, u0, u1, 1) == 0) {
            return false;
        }
    } else {
        const QOR::interval range = n->curve_param_range();
        u0 = range.start_pt();
        u1 = range.end_pt();
    }
    const QOR::position wp = zm_get_vertex_position(w);
    QOR::position foot;
    double t = 0.0;
    if (zm_wrap_curve_point_perp(nc, wp, &foot, nullptr, nullptr, &t, 0) == 0) {
        return false;
    }
    const double tang = options == nullptr ? 0.0 : options->tang_tol;
    const double resnor = QOR::get_resnor();
    // The gap is measured relative to g: with g 0.5 and a tangent tolerance of 0.01, the foot may
    // be at most 0.01 away. The caller has ensured that g is at least resabs, so the division is
    // sound. The product is not positive exactly when t lies between u0 and u1 in either order:
    // for 0 and 10, t = 3 gives -21 and t = 12 gives 24. The resnor tests keep the foot off the
    // neighbour's ends.
    return (foot - wp).len() / g <= 2.0 * tang && std::fabs(t - u0) >= resnor &&
           std::fabs(t - u1) >= resnor && (t - u0) * (t - u1) <= 0.0;
}

// Whether the edge beyond, m, turns away from n at the point: the crossing
// of their directions exceeds twice the tangent tolerance.
bool turns_away(EDGE* n, EDGE* m, const QOR::position& p, const ntq_stitch_options* options) {
    const curve& nc = zm_get_edge_geometry(n)->equation();
    const curve& mc = zm_get_edge_geometry(m)->equation();
    QOR::vector dn;
    QOR::vector dm;
    // Evaluating a direction can raise an error; it is trapped and read as not turning away, so
    // the caller does not collapse on that evidence.
    if (trapped_call([&] {
            dn = nc.point_direction(p);
            dm = mc.point_direction(p);
        }) == 0) {
        return false;
    }
    const double tang = options == nullptr ? 0.0 : options->tang_tol;
    return QOR::cross(dn, dm).len() > 2.0 * tang;
}

}  // namespace

int zm_is_collapsible_short_edge(EDGE* edge, const ntq_stitch_options* options) {
    const double resabs = QOR::get_resabs();
    // The conditions run in order: the null tests protect the calls after them, and the chord test
    // drops edges whose ends coincide before the length test is asked.
    if (edge == nullptr || edge->coedge() == nullptr || zm_is_edge_shared(edge) != 0 ||
        !has_curve(edge) || chord_of(edge) < resabs || zm_is_short_free_edge(edge, options) == 0) {
        return 0;
    }
    const double g = zm_edge_length(edge);
    if (g < resabs) {
        return 0;
    }
    COEDGE* c = edge->coedge();
    // Each pair names the neighbour the edge might fold onto and then the edge beyond the other
    // end. Both arrangements are tried, previous first, and a failed test moves on to the other
    // arrangement instead of ending the search.
    const std::pair<COEDGE*, COEDGE*> sides[2] = {{c->previous(), c->next()},
                                                  {c->next(), c->previous()}};
    for (const auto& [near_side, far_side] : sides) {
        EDGE* n = near_side != nullptr ? near_side->edge() : nullptr;
        EDGE* m = far_side != nullptr ? far_side->edge() : nullptr;
        if (n == nullptr || n == edge || zm_is_edge_shared(n) != 0 || !has_curve(n) ||
            chord_of(n) < resabs) {
            continue;
        }
        const double length = zm_edge_length(n);
        // The neighbour must be much the longer one: a short edge of 0.02 needs a neighbour of at
        // least 0.2.
        if (length < resabs || length < 10.0 * g) {
            continue;
        }
        VERTEX* w = far_vertex(edge, n);
        if (w == nullptr || !folds_onto(n, w, g, options)) {
            continue;
        }
        // With no distinct edge beyond, as in a loop of two edges, or with one that lacks a curve,
        // there is no direction to compare and the fold alone decides.
        if (m == nullptr || m == n || !has_curve(m)) {
            return 1;
        }
        if (zm_get_edge_geometry(m)->equation().type() == curve_type::ellipse) {
            continue;
        }
        if (turns_away(n, m, zm_get_vertex_position(w), options)) {
            return 1;
        }
    }
    return 0;
}

int zm_other_body_has_edge_ends(EDGE* edge, BODY* own, ENTITY_LIST& bodies,
                                const ntq_stitch_options* options) {
    if (edge == nullptr || edge->start() == nullptr || edge->end() == nullptr) {
        return 0;
    }
    // Null options fall back on the default minimum tolerance of a freshly made options object.
    const double g = 10.0 * (options == nullptr ? ntq_stitch_options{}.min_tol : options->min_tol);
    const QOR::box edge_box = zm_get_edge_box(edge, g);
    const QOR::position p0 = zm_get_vertex_position(edge->start());
    const QOR::position p1 = zm_get_vertex_position(edge->end());
    for (int i = 0; i < bodies.count(); ++i) {
        ENTITY* other = bodies[i];
        // The box test comes before the vertices are gathered, so distant bodies cost no vertex
        // walk. Both boxes are built with g, the same distance that the vertex comparison uses.
        if (other == nullptr || other == own || !is_entity_type(other, 0, BODY_TYPE) ||
            !boxes_overlap_resabs(edge_box, zm_get_widened_entity_box(other, g))) {
            continue;
        }
        ENTITY_LIST vertices;
        get_vertices(other, vertices);
        int start_count = 0;
        int end_count = 0;
        int start_index = -1;
        int end_index = -1;
        for (int k = 0; k < vertices.count(); ++k) {
            if (vertices[k] == nullptr) {
                continue;
            }
            const QOR::position p = zm_get_vertex_position(static_cast<VERTEX*>(vertices[k]));
            if (zm_points_within(p, p0, g)) {
                ++start_count;
                // The index keeps just the last match, which is enough because it is consulted
                // only when each count is exactly 1. A vertex may count for both ends when the
                // edge is short compared with g.
                start_index = k;
            }
            if (zm_points_within(p, p1, g)) {
                ++end_count;
                end_index = k;
            }
        }
        // Two different vertices, one near each end: only a single vertex
        // near both ends and nothing else fails.
        const bool one_vertex_only = start_count == 1 && end_count == 1 && start_index == end_index;
        if (start_count > 0 && end_count > 0 && !one_vertex_only) {
            return 1;
        }
    }
    return 0;
}

// -------- vertices near a short edge --------

namespace {

void add_end_vertices(ENTITY_LIST& edges, ENTITY_LIST& vertices) {
    for (int i = 0; i < edges.count(); ++i) {
        if (auto* e = static_cast<EDGE*>(edges[i])) {
            vertices.add(e->start());
            vertices.add(e->end());
        }
    }
}

bool on_a_face_of(VERTEX* w, const ENTITY_LIST& faces) {
    ENTITY_LIST around;
    get_faces(w, around);
    for (int i = 0; i < around.count(); ++i) {
        if (around[i] != nullptr && faces.contains(around[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace

int zm_short_edge_has_near_vertex(EDGE* edge, double tol) {
    if (edge == nullptr || edge->start() == nullptr) {
        return 0;
    }
    VERTEX* start = edge->start();
    const QOR::box near_start = zm_make_point_box(zm_get_vertex_position(start), tol);
    ENTITY_LIST around;
    zm_get_edges_around_vertex(start, around);
    zm_get_edges_around_vertex(edge->end(), around);
    ENTITY_LIST known;
    // Vertices already joined to either end by an edge are expected to be close, so they are
    // gathered here to be left out of the candidates.
    add_end_vertices(around, known);
    ENTITY_LIST own_faces;
    get_faces(edge, own_faces);
    // From this version on, a candidate must also lie on one of the edge's own faces; below it,
    // closeness in any face of the body is enough.
    const bool same_face_only = !version_below(bv::v2130000);

    ENTITY_LIST candidates;
    const auto consider = [&](VERTEX* w) {
        if (w == nullptr || known.contains(w) ||
            !boxes_overlap_resabs(zm_make_point_box(zm_get_vertex_position(w), tol), near_start) ||
            (same_face_only && !on_a_face_of(w, own_faces))) {
            return;
        }
        candidates.add(w);
    };
    ENTITY_LIST faces;
    get_faces(zm_find_owner_body(edge), faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        // Face boxes, then edge boxes, then point boxes narrow the search, so a face far from the
        // start vertex is dropped without walking its coedges.
        if (face == nullptr ||
            !boxes_overlap_resabs(zm_get_widened_entity_box(face, tol), near_start)) {
            continue;
        }
        ENTITY_LIST coedges;
        get_coedges(face, coedges);
        for (int k = 0; k < coedges.count(); ++k) {
            auto* c = static_cast<COEDGE*>(coedges[k]);
            EDGE* y = c != nullptr ? c->edge() : nullptr;
            if (y == nullptr || y == edge || zm_is_edge_shared(y) != 0 ||
                !boxes_overlap_resabs(zm_get_edge_box(y, tol), near_start)) {
                continue;
            }
            consider(y->start());
            // A closed edge has one vertex for both ends, and it is considered once.
            if (y->end() != y->start()) {
                consider(y->end());
            }
        }
    }
    VERTEX* closest = nullptr;
    // The box overlaps are only a coarse filter; the answer comes from this search over the
    // remaining candidates with tol. The closest vertex itself is not passed on.
    return get_closest_vertex_from_list(start, candidates, closest, tol, 0);
}
