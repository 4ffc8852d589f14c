// The edits on short free edges: collapsed before the schedule, joined to a
// neighbour that continues them during it, merged into a neighbour whose
// extended curve runs along them in the second pass.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "heal/veviruza/stitch/short_free_edges.hpp"
#include "heal/veviruza/stitch/short_free_edges_impl.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/stitch/stch_utl_impl.hpp"
#include "heal/veviruza/topclean/vertex_edge_links.hpp"
#include "heal/veviruza/util/positions.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/curve.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

BODY* as_body(ENTITY* e) {
    return is_entity_type(e, 0, BODY_TYPE) ? static_cast<BODY*>(e) : nullptr;
}

const curve* curve_of(EDGE* e) {
    CURVE* c = e != nullptr ? zm_get_edge_geometry(e) : nullptr;
    return c != nullptr && c->has_equation() ? &c->equation() : nullptr;
}

EDGE* edge_of(COEDGE* c) {
    return c != nullptr ? c->edge() : nullptr;
}

FACE* face_of(EDGE* e) {
    return e->coedge() == nullptr ? nullptr : get_face_of_coedge(e->coedge());
}

// The ends of a body's free edges, ordered along x, taken before any edge
// changes: which short free edge has a copy of its own on another face.
class free_edge_ends {
  public:
    explicit free_edge_ends(const ENTITY_LIST& edges) {
        for (int i = 0; i < edges.count(); ++i) {
            auto* e = static_cast<EDGE*>(edges[i]);
            FACE* face = e == nullptr ? nullptr : face_of(e);
            if (face != nullptr && zm_is_edge_shared(e) == 0) {
                ends_.push_back(
                    {e->start_pos(), e->end_pos(), edge_mid_pos(e), length_of(e), face});
            }
        }
        std::sort(ends_.begin(), ends_.end(),
                  [](const ends& a, const ends& b) { return a.start.x() < b.start.x(); });
    }

    // Whether a free edge of another face runs between x's ends, either
    // way, each of its ends within a third of x's length of x's: the copy
    // of x that a pass pairs x with, at a pair tolerance that takes it.
    bool has_copy(EDGE* x) const {
        const double d = length_of(x) / 3.0;
        const QOR::position s = x->start_pos();
        const QOR::position e = x->end_pos();
        const auto near_ends = [](const ends&, bool) { return true; };
        return d > 0.0 && (runs_between(s, e, d, face_of(x), false, near_ends) ||
                           runs_between(e, s, d, face_of(x), true, near_ends));
    }

    // Whether a free edge of another face is x moved as a whole, each end
    // within `reach` of x's: x's copy, however far off along x it lies.
    bool has_moved_copy(EDGE* x, double reach) const {
        const double length = length_of(x);
        const QOR::position s = x->start_pos();
        const QOR::position e = x->end_pos();
        const QOR::position m = edge_mid_pos(x);
        const auto alike = [&](const ends& other, bool reversed) {
            const double slack = std::fmin(length, other.length) / 10.0;
            return reversed ? stch_utl_detail::moved_alike(s, e, m, other.end, other.start,
                                                           other.mid, slack)
                            : stch_utl_detail::moved_alike(s, e, m, other.start, other.end,
                                                           other.mid, slack);
        };
        return reach > 0.0 && (runs_between(s, e, reach, face_of(x), false, alike) ||
                               runs_between(e, s, reach, face_of(x), true, alike));
    }

  private:
    struct ends {
        QOR::position start;
        QOR::position end;
        QOR::position mid;
        double length;
        FACE* face;
    };

    static double length_of(EDGE* x) {
        ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(x);
        return a != nullptr ? a->get_len() : zm_edge_length(x);
    }

    // Whether an edge of another face starts within d of `from` and ends
    // within d of `to` and passes `accept`, which is told whether `from` is
    // x's end (the edge then runs against x).
    template <class accept_fn>
    bool runs_between(const QOR::position& from, const QOR::position& to, double d, FACE* own,
                      bool reversed, const accept_fn& accept) const {
        auto at = std::lower_bound(ends_.begin(), ends_.end(), from.x() - d,
                                   [](const ends& a, double x) { return a.start.x() < x; });
        for (; at != ends_.end() && at->start.x() <= from.x() + d; ++at) {
            if (at->face != own && zm_points_within(at->start, from, d) &&
                zm_points_within(at->end, to, d) && accept(*at, reversed)) {
                return true;
            }
        }
        return false;
    }

    std::vector<ends> ends_;
};

// The free edge ends of a sweep's edges, taken when first asked for: most
// sweeps meet no short edge that gets that far.
class sweep_free_edge_ends {
  public:
    explicit sweep_free_edge_ends(const ENTITY_LIST& edges) : edges_(edges) {}
    const free_edge_ends& get() {
        if (!ends_) {
            ends_.emplace(edges_);
        }
        return *ends_;
    }

  private:
    const ENTITY_LIST& edges_;
    std::optional<free_edge_ends> ends_;
};

}  // namespace

// -------- before the schedule --------

void zm_prepare_short_free_edges(ENTITY_LIST& bodies, const ntq_stitch_options* options) {
    for (int i = 0; i < bodies.count(); ++i) {
        BODY* body = as_body(bodies[i]);
        if (body == nullptr) {
            continue;
        }
        ENTITY_LIST edges;
        get_edges(body, edges);
        for (int k = 0; k < edges.count(); ++k) {
            auto* e = static_cast<EDGE*>(edges[k]);
            if (e != nullptr && zm_is_collapsible_short_edge(e, options) != 0 &&
                zm_other_body_has_edge_ends(e, body, bodies, options) == 0) {
                // A collapse the topology does not allow is refused and
                // leaves the edge as it was.
                static_cast<void>(zm_collapse_edge(e));
            }
        }
        ENTITY_LIST faces;
        get_faces(body, faces);
        // A face's box does not depend on its sides: the boxes measured so
        // far stay.
        for (int k = 0; k < faces.count(); ++k) {
            auto* f = static_cast<FACE*>(faces[k]);
            if (f != nullptr && f->sides() != SINGLE_SIDED) {
                f->set_sides(SINGLE_SIDED, 0);
            }
        }
        zm_fix_vertex_edge_links(body, nullptr);
    }
}

// -------- joining short free edges --------

namespace {

// The distance between the edge's ends; its length when it is closed.
double loop_chord(EDGE* e) {
    if (e->start() == e->end()) {
        return e->length();
    }
    return (zm_get_vertex_position(e->end()) - zm_get_vertex_position(e->start())).len();
}

// Whether the edge is short compared with the other edges of its loop.
bool short_in_its_loop(COEDGE* c) {
    const double chord = loop_chord(c->edge());
    double longest = 0.0;
    for (COEDGE* o = c->next(); o != nullptr && o != c; o = o->next()) {
        if (o->edge() != nullptr) {
            longest = std::max(longest, loop_chord(o->edge()));
        }
    }
    return !(chord > 10.0 * QOR::get_resabs() && chord > 0.1 * longest);
}

// One neighbour to join the short edge to, at their common vertex.
struct join_candidate {
    EDGE* edge;
    VERTEX* vertex;
    bool ok;      // continues the short edge within a quarter turn
    double sine;  // of the angle between the curves there
};

// How well the previous (at V1) and next (at V2) neighbours continue the
// short edge; false when a direction cannot be evaluated.
bool rank_neighbours(EDGE* x, EDGE* p, EDGE* n, VERTEX* v1, VERTEX* v2, join_candidate out[2]) {
    const curve& xc = *curve_of(x);
    const curve& pc = *curve_of(p);
    const curve& nc = *curve_of(n);
    const QOR::position p1 = zm_get_vertex_position(v1);
    const QOR::position p2 = zm_get_vertex_position(v2);
    QOR::vector t1;
    QOR::vector t2;
    QOR::vector dp;
    QOR::vector dn;
    double s_p = 0.0;
    double s_n = 0.0;
    const bool evaluated =
        trapped_call([&] {
            s_p = QOR::cross(xc.point_direction(p1), pc.point_direction(p1)).len();
            s_n = QOR::cross(xc.point_direction(p2), nc.point_direction(p2)).len();
            t1 = zm_coedge_direction(x, xc, p1);
            t2 = zm_coedge_direction(x, xc, p2);
            dp = zm_coedge_direction(p, pc, p1);
            dn = zm_coedge_direction(n, nc, p2);
        }) != 0;
    if (!evaluated) {
        return false;
    }
    const double h = QOR::dot(t1, dp);
    const double g = QOR::dot(t2, dn);
    const double q2 = zm_quarter_turn * zm_quarter_turn;
    const bool ok_p = h >= 0.0 && QOR::cross(t1, dp).len_sq() <= q2 * dp.len_sq();
    const bool ok_n = g >= 0.0 && QOR::cross(t2, dn).len_sq() <= q2 * dn.len_sq();
    const join_candidate previous{p, v1, ok_p, s_p};
    const join_candidate next{n, v2, ok_n, s_n};
    out[0] = h > g ? previous : next;
    out[1] = h > g ? next : previous;
    return true;
}

// Joins the short edge to the first candidate that takes it; true when one
// did.
bool join_to_neighbour(EDGE* x, const join_candidate candidates[2]) {
    const bool sine_test = version_below(bv::v2150000);
    const bool needs_ok = !version_below(bv::v2130000);
    for (int i = 0; i < 2; ++i) {
        const join_candidate& c = candidates[i];
        if (zm_is_edge_shared(c.edge) != 0) {
            continue;
        }
        const bool ok = sine_test ? c.sine < zm_quarter_turn : c.ok;
        if (needs_ok && !ok) {
            continue;
        }
        zm_make_edge_curve_intcurve(x);
        zm_make_edge_curve_intcurve(c.edge);
        if (zm_merge_edges_at_vertex(x, c.edge, c.vertex, 1) != 0) {
            return true;
        }
    }
    return false;
}

// Between two stitched neighbours: merges the short edge's two vertices
// when the edges between them are all small and run one way round.
void merge_vertices_between_stitched(EDGE* x, VERTEX* v1, VERTEX* v2, double t,
                                     ENTITY_LIST& sweep) {
    ENTITY_LIST between;
    zm_get_edges_between_vertices(v1, v2, between);
    if (between.iteration_count() <= 1 || zm_are_small_edges(between, t) == 0) {
        return;
    }
    for (int i = 0; i < between.count(); ++i) {
        auto* y = static_cast<EDGE*>(between[i]);
        COEDGE* c = y != nullptr ? y->coedge() : nullptr;
        if (c == nullptr) {
            continue;
        }
        if (between.contains(edge_of(c->next())) || !between.contains(edge_of(c->previous()))) {
            return;
        }
    }
    for (int i = 0; i < between.count(); ++i) {
        if (between[i] != nullptr) {
            sweep.remove(between[i]);
        }
    }
    ENTITY_LIST split_vertices;
    ntq_stitch_replace_vertex(v1, v2, x, &split_vertices);
}

// One edge of a join sweep; true when it was joined to a neighbour.
bool join_if_short(EDGE* x, double limit, ENTITY_LIST& sweep, sweep_free_edge_ends& copies) {
    COEDGE* c = x->coedge();
    if (c == nullptr || c->next() == nullptr || c->previous() == nullptr ||
        c->next()->next() == c || c->next() == c || zm_is_edge_shared(x) != 0 ||
        curve_of(x) == nullptr) {
        return false;
    }
    VERTEX* v1 = c->start();
    VERTEX* v2 = c->end();
    EDGE* n = edge_of(c->next());
    EDGE* p = edge_of(c->previous());
    if (v1 == nullptr || v2 == nullptr || curve_of(n) == nullptr || curve_of(p) == nullptr) {
        return false;
    }
    // An edge without a stitch attribute has no box tolerance: never short.
    ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(x);
    const double t = std::min(a != nullptr ? a->box_tol() : -1.0, limit);
    if (zm_is_small_edge(x, t) == 0) {
        return false;
    }
    if (!version_below(bv::v2130000) && !short_in_its_loop(c)) {
        return false;
    }
    if (t >= 0.1 && zm_short_edge_has_near_vertex(x, t) == 0) {
        return false;
    }
    // A short edge whose copy on another face lies within the tolerance it
    // counts as short at is no corner to get past: it pairs with its copy
    // in a later pass, and joining or collapsing it would lose the vertex
    // the faces share at one of its ends.
    if (copies.get().has_moved_copy(x, t)) {
        return false;
    }
    if (zm_is_edge_shared(n) != 0 && zm_is_edge_shared(p) != 0) {
        merge_vertices_between_stitched(x, v1, v2, t, sweep);
        return false;
    }
    join_candidate candidates[2] = {{p, v1, false, 0.0}, {n, v2, false, 0.0}};
    if (!rank_neighbours(x, p, n, v1, v2, candidates)) {
        return false;
    }
    if (version_below(bv::v2130000)) {
        zm_make_edge_curve_intcurve(x);
    }
    return join_to_neighbour(x, candidates);
}

}  // namespace

int zm_join_short_free_edges(BODY* body, double limit, ntq_stitch_results* results) {
    if (as_body(body) == nullptr) {
        return 0;
    }
    bool any = false;
    bool changed = true;
    while (changed) {
        changed = false;
        ENTITY_LIST sweep;
        get_edges(body, sweep);
        sweep_free_edge_ends copies(sweep);
        for (int i = 0; i < sweep.count(); ++i) {
            auto* x = static_cast<EDGE*>(sweep[i]);
            if (x != nullptr && join_if_short(x, limit, sweep, copies)) {
                if (results != nullptr) {
                    ++results->short_edges_joined;
                }
                changed = true;
                any = true;
            }
        }
    }
    return any ? 1 : 0;
}

// -------- merging short free edges --------

namespace {

// The length up to which a free edge counts as short when the pass
// tolerance is left out: its box tolerance.
double short_edge_limit(EDGE* x) {
    ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(x);
    return a != nullptr ? a->box_tol() : -1.0;
}

}  // namespace

void zm_merge_short_free_edges(BODY* body, const ntq_stitch_options* options) {
    if (as_body(body) == nullptr) {
        return;
    }
    ENTITY_LIST edges;
    get_edges(body, edges);
    const free_edge_ends copies(edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* x = static_cast<EDGE*>(edges[i]);
        COEDGE* c = x != nullptr ? x->coedge() : nullptr;
        if (c == nullptr) {
            continue;
        }
        EDGE* n = edge_of(c->next());
        EDGE* p = edge_of(c->previous());
        // A short edge with a copy of its own on another face is no corner
        // the pairing must get past: it pairs with its copy, and merging it
        // would drop the vertex the two faces share at its end. The copy
        // may lie near, or be moved as a whole within the box tolerance
        // that made the edge short.
        if (n == nullptr || p == nullptr || n == p || zm_is_edge_shared(x) != 0 ||
            zm_is_short_free_edge(x, options) == 0 || copies.has_copy(x) ||
            copies.has_moved_copy(x, short_edge_limit(x))) {
            continue;
        }
        VERTEX* v1 = c->start();
        VERTEX* v2 = c->end();
        if (zm_is_edge_shared(n) == 0 && zm_short_edge_continues_neighbour(x, n, options) != 0 &&
            zm_merge_edges_at_vertex(x, n, v2, 0) != 0) {
            continue;
        }
        if (zm_is_edge_shared(p) == 0 && zm_short_edge_continues_neighbour(x, p, options) != 0) {
            zm_merge_edges_at_vertex(x, p, v1, 0);
        }
    }
}

// -------- older behaviour: mid-parameter splits --------

void zm_split_edges_at_mid(ENTITY_LIST& bodies, ntq_stitch_results* results,
                           const ntq_stitch_options* options) {
    const double tol = options != nullptr ? options->current_tol : 0.0;
    for (int i = 0; i < bodies.count(); ++i) {
        if (bodies[i] == nullptr) {
            continue;
        }
        ENTITY_LIST edges;
        get_edges(bodies[i], edges);
        for (int k = 0; k < edges.count(); ++k) {
            auto* e = static_cast<EDGE*>(edges[k]);
            EDGE* piece = nullptr;
            if (e != nullptr && zm_split_edge_at_mid(e, piece, tol) != 0 && results != nullptr) {
                ++results->short_edges_split;
            }
        }
    }
}
