// Feet of vertices on edges, the split tolerance, the nearest edge and the
// edge-pair comparison.
#include "heal/veviruza/stitch/stch_utl.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/stitch/short_free_edges.hpp"
#include "heal/veviruza/stitch/stch_utl_impl.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/positions.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/box.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/boolean/same_surfaces.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/lumps_shells.hpp"

using namespace stch_utl_detail;

// -------- feet, split tolerance, nearest edge --------

namespace {

// The spline behind an intcurve, or null for any other curve and for an
// intcurve without one.
const bs3_curve_def* spline_of(const curve& c) {
    if (c.type() != curve_type::intcurve) {
        return nullptr;
    }
    return static_cast<const intcurve&>(c).cur();
}

}  // namespace

void zm_vertex_foot_on_edge(QOR::position& foot, EDGE* edge, VERTEX* vertex, int& inside) {
    const QOR::position p = zm_get_vertex_position(vertex);
    foot = p;
    inside = 0;
    CURVE* entity = zm_get_edge_geometry(edge);
    if (entity == nullptr || !entity->has_equation()) {
        return;
    }
    const curve& c = entity->equation();
    double t = 0.0;
    const bool projected = zm_wrap_curve_point_perp(c, p, &foot, nullptr, nullptr, &t, 0) != 0;
    if (!projected || version_below(bv::v2210000)) {
        inside = zm_pos_within_edge(edge, foot);
        return;
    }
    const QOR::interval range = edge->curve_param_range();
    const double resmch = QOR::get_resmch();
    t = into_period(c, t, range);
    if (!(t > range.start_pt() + resmch && t < range.end_pt() - resmch)) {
        return;
    }
    inside = 1;
    const double mid = (range.start_pt() + range.end_pt()) / 2.0;
    const double nearer_end = t > mid + resmch ? range.end_pt() : range.start_pt();
    QOR::position end_point;
    if (zm_wrap_curve_eval_position(c, nearer_end, &end_point) != 0 &&
        zm_same_point(foot, end_point)) {
        inside = 0;
    }
}

double zm_split_tolerance(VERTEX* vertex, EDGE* edge, const ntq_stitch_options* options,
                          ENTITY_LIST& around) {
    const double pass_tol = options == nullptr ? 0.0 : options->current_tol;
    const double user = get_zm_split_tol().get_value();
    if (user > 0.0) {
        return user;
    }
    if (3.0 * pass_tol > 0.1) {
        return 0.1;
    }
    const double resabs = QOR::get_resabs();
    double f = std::min(1.0e6 * resabs, zm_edge_length(edge));
    const ATTRIB_ZM_ENT_STITCH_EDGE* own = find_edge_stitch_attrib(edge);
    auto foot_distance = [edge, own](VERTEX* v) {
        QOR::position foot;
        int inside = 0;
        if (own != nullptr) {
            const_cast<ATTRIB_ZM_ENT_STITCH_EDGE*>(own)->get_pt_perp_from_cache(v, foot, inside);
        } else {
            zm_vertex_foot_on_edge(foot, edge, v, inside);
        }
        return (zm_get_vertex_position(v) - foot).len();
    };
    double d = foot_distance(vertex);
    if (around.count() == 0) {
        zm_get_edges_around_vertex(vertex, around);
    }
    int n = 1;
    for (int i = 0; i < around.count(); ++i) {
        auto* e = static_cast<EDGE*>(around[i]);
        ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e);
        if (a != nullptr && zm_is_edge_shared(e) != 0 && a->gap_size() >= 0.0) {
            ++n;
            d = std::max(d, a->gap_size());
        }
    }
    if (n >= 3) {
        f = std::min(f, 10000.0 * std::max(resabs, d));
    }
    for (int i = 0; i < around.count(); ++i) {
        auto* a = static_cast<EDGE*>(around[i]);
        if (a == edge || zm_get_edge_geometry(a) == nullptr) {
            continue;
        }
        const double g = zm_edge_length(a) / 3.0;
        if (!(g >= 0.0 && g < f) || zm_get_edge_geometry(edge) == nullptr) {
            continue;
        }
        const bool mergeable = zm_is_short_edge_mergeable(a, options) != 0;
        if (version_below(bv::v2220100) && mergeable) {
            continue;
        }
        ENTITY_LIST ends;
        zm_get_same_vertices(a->start(), ends);
        zm_get_same_vertices(a->end(), ends);
        double h = -1.0;
        for (int j = 0; j < ends.count(); ++j) {
            h = std::max(h, foot_distance(static_cast<VERTEX*>(ends[j])));
        }
        if (h >= 0.0 && h < g && (version_below(bv::v2220100) || !mergeable)) {
            f = g;
        }
    }
    return std::max(f, 3.0 * pass_tol);
}

namespace {

// The curve ends of the edge: its curve at the ends of its range.
bool edge_curve_ends(EDGE* edge, QOR::position& ca, QOR::position& cb) {
    CURVE* entity = zm_get_edge_geometry(edge);
    if (entity == nullptr || !entity->has_equation()) {
        return false;
    }
    if (version_below(bv::v2140000)) {
        ca = zm_get_vertex_position(edge->start());
        cb = zm_get_vertex_position(edge->end());
        return true;
    }
    const QOR::interval r = edge->param_range();
    const bool reversed = edge->sense() == REVERSED;
    const double ta = reversed ? -r.end_pt() : r.start_pt();
    const double tb = reversed ? -r.start_pt() : r.end_pt();
    return zm_wrap_curve_eval_position(entity->equation(), ta, &ca) != 0 &&
           zm_wrap_curve_eval_position(entity->equation(), tb, &cb) != 0;
}

// Whether the edge has a curve with an equation, without which it has no
// curve ends and no feet.
bool has_curve_equation(EDGE* edge) {
    CURVE* entity = zm_get_edge_geometry(edge);
    return entity != nullptr && entity->has_equation();
}

bool boxes_meet_with_slack(const QOR::box& a, const QOR::box& b) {
    const double r = QOR::get_resabs();
    const QOR::position al = a.low();
    const QOR::position ah = a.high();
    const QOR::position bl = b.low();
    const QOR::position bh = b.high();
    for (int i = 0; i < 3; ++i) {
        if (!(bh.coordinate(i) + r > al.coordinate(i) && ah.coordinate(i) > bl.coordinate(i) - r)) {
            return false;
        }
    }
    return true;
}

// The edge of the coedge's next or previous coedge, null at an open end.
EDGE* neighbour_edge(COEDGE* c, bool next) {
    COEDGE* n = next ? c->next() : c->previous();
    return n == nullptr ? nullptr : n->edge();
}

// Whether a vertex whose foot lies near an end of an unshared edge splits
// the edge there rather than snapping to that end: only when the end's
// neighbour is long enough (or shared) that the split piece is worth it.
bool split_by_end_rule(EDGE* e, const QOR::position& foot, const QOR::position& s, double q) {
    if (zm_is_edge_shared(e) != 0) {
        return false;
    }
    COEDGE* c = e->coedge();
    const bool reversed = zm_get_coedge_sense(c) == REVERSED;
    EDGE* at_start = neighbour_edge(c, reversed);
    EDGE* at_end = neighbour_edge(c, !reversed);
    const double l_start = at_start == nullptr ? 0.0 : zm_edge_length(at_start);
    const double l_end = at_end == nullptr ? 0.0 : zm_edge_length(at_end);
    const QOR::position a = zm_get_vertex_position(e->start());
    const QOR::position b = zm_get_vertex_position(e->end());
    const bool old_form = version_below(bv::v2130000);
    const double z = old_form ? (s - a).len() : (foot - a).len();
    const double x = old_form ? (s - b).len() : (foot - b).len();
    const double resabs = QOR::get_resabs();
    const double r = x + z > resabs && std::fabs(z - x) / (x + z) < 0.1 ? 0.1 : 1.0;
    // The face's box is asked for only when a free neighbour's length
    // decides: most feet are not near an end at all.
    double w = -1.0;
    auto face_diagonal = [&w, c] {
        if (w < 0.0) {
            w = zm_get_entity_box(get_face_of_coedge(c)).diagonal();
        }
        return w;
    };
    auto worth = [&face_diagonal, resabs, r](EDGE* n, double length, double near) {
        return n != nullptr && length > resabs &&
               (zm_is_edge_shared(n) != 0 || length > face_diagonal() / 20.0) &&
               near / length > r / 10.0;
    };
    return (x > z && z <= q && worth(at_start, l_start, z)) ||
           (z > x && x <= q && worth(at_end, l_end, x));
}

}  // namespace

int get_closest_edge_from_list(VERTEX* v, const ENTITY_LIST& edges, VERTEX*& vertex_out,
                               EDGE*& edge_out, int& new_vertex_out, double tol,
                               const ntq_stitch_options* options, boxCache& cache) {
    const QOR::position s = zm_get_vertex_position(v);
    const bool old_form = version_below(bv::v2140000);
    const QOR::box vertex_box = old_form ? zm_make_point_box(s, tol) : zm_get_vertex_box(v, tol);
    double best = 10.0 * tol;
    bool found = false;
    bool take_start = false;
    QOR::position best_foot;
    ENTITY_LIST around;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        const QOR::box edge_box = old_form ? zm_get_edge_box(e, tol) : cache.get_edge_box(e, tol);
        if (vertex_box.empty() || edge_box.empty() ||
            !boxes_meet_with_slack(vertex_box, edge_box)) {
            continue;
        }
        if (!has_curve_equation(e)) {
            continue;
        }
        QOR::position foot;
        int inside = 0;
        if (ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e)) {
            a->get_pt_perp_from_cache(v, foot, inside);
        } else {
            zm_vertex_foot_on_edge(foot, e, v, inside);
        }
        const double d_start = (s - zm_get_vertex_position(e->start())).len();
        const double d_end = (s - zm_get_vertex_position(e->end())).len();
        // Whether to split decides only which of the two distances counts:
        // when neither would be the nearest so far, the edge is passed over
        // without the split tolerance and the end rule, the costly part.
        const auto wins = [tol, best](double d) { return d < tol && d < best; };
        if (!wins(std::min(d_start, d_end)) && !(inside != 0 && wins((s - foot).len()))) {
            continue;
        }
        QOR::position ca;
        QOR::position cb;
        if (!edge_curve_ends(e, ca, cb)) {
            continue;
        }
        bool split = false;
        if (inside != 0) {
            const double q = zm_split_tolerance(v, e, options, around);
            const bool foot_near_end =
                !version_below(bv::v2130000) && ((foot - ca).len() < q || (foot - cb).len() < q);
            const bool near_end = foot_near_end || (s - ca).len() < q || (s - cb).len() < q;
            split = near_end ? split_by_end_rule(e, foot, s, q) : true;
        }
        const double d = split ? (s - foot).len() : std::min(d_start, d_end);
        if (d < tol && d < best) {
            best = d;
            edge_out = e;
            new_vertex_out = split ? 1 : 0;
            take_start = !split && d_end > d_start;
            best_foot = foot;
            found = true;
        }
    }
    if (!found) {
        return 0;
    }
    if (new_vertex_out == 1) {
        vertex_out = new VERTEX(new APOINT(best_foot));
    } else {
        vertex_out = take_start ? edge_out->start() : edge_out->end();
    }
    return 1;
}

// -------- the edge-pair comparison --------

namespace {

// The edge's range in its curve's parameters, clamped to the curve's own
// bounded ends when the curve is not periodic.
QOR::interval comparison_range(EDGE* e, const curve& c) {
    QOR::interval r = e->curve_param_range();
    if (version_below(bv::v2180000) || c.periodic()) {
        return r;
    }
    const QOR::interval own = c.param_range();
    double low = r.start_pt();
    double high = r.end_pt();
    if (own.bounded_below()) {
        low = std::max(low, own.start_pt());
    }
    if (own.bounded_above()) {
        high = std::min(high, own.end_pt());
    }
    return {low, high};
}

// The foot of p on c from a starting parameter, retried from the spline's
// own estimate when it lands farther than 3 tol on an intcurve; the nearer
// foot wins. False when the projection fails.
bool foot_on(const curve& c, const QOR::position& p, double start, double tol, QOR::position& foot,
             double& distance) {
    double actual = 0.0;
    if (zm_wrap_curve_point_perp(c, p, &foot, nullptr, &start, &actual, 0) == 0) {
        return false;
    }
    distance = (p - foot).len();
    const bs3_curve_def* spline = spline_of(c);
    if (distance <= 3.0 * tol || spline == nullptr) {
        return true;
    }
    double guess = bs3_curve_estimate_param(spline, p);
    if (static_cast<const intcurve&>(c).reversed()) {
        guess = -guess;
    }
    QOR::position again;
    if (zm_wrap_curve_point_perp(c, p, &again, nullptr, &guess, &actual, 0) == 0) {
        return false;
    }
    const double d = (p - again).len();
    if (d < distance) {
        foot = again;
        distance = d;
    }
    return true;
}

// The smallest distance between two position sets.
double nearest(const qstd::qor_vector<QOR::position>& a, const qstd::qor_vector<QOR::position>& b) {
    double best = std::numeric_limits<double>::infinity();
    for (const QOR::position& p : a) {
        for (const QOR::position& q : b) {
            best = std::min(best, (p - q).len());
        }
    }
    return best;
}

bool intcurve_without_spline(const curve& c) {
    return c.type() == curve_type::intcurve && spline_of(c) == nullptr;
}

// The parameter at half the curve's length over r; fallback when it falls
// outside r.
double arc_mid(const curve& c, const QOR::interval& r, double fallback) {
    const double t = c.length_middle(r.start_pt(), r.end_pt());
    return t >= r.start_pt() && t <= r.end_pt() ? t : fallback;
}

// Points of each curve projected onto the other, from the other's mid
// parameter; the largest distance met so far is both gap and deviation,
// and the latest feet are kept for the within-edge test.
struct mutual_feet {
    const curve& c1;
    const curve& c2;
    double f;  // mid parameter of the first range
    double g;  // mid parameter of the second range
    double tol;
    QOR::position f12;  // foot on c2 of the last point of c1
    QOR::position f21;  // foot on c1 of the last point of c2

    // False when an evaluation fails or the curves lie more than 3 tol apart.
    bool at(double t1, double t2, double& gap, double& deviation) {
        QOR::position p1;
        QOR::position p2;
        double h = 0.0;
        double l = 0.0;
        if (zm_wrap_curve_eval_position(c1, t1, &p1) == 0 ||
            zm_wrap_curve_eval_position(c2, t2, &p2) == 0 || !foot_on(c2, p1, g, tol, f12, h) ||
            !foot_on(c1, p2, f, tol, f21, l)) {
            return false;
        }
        gap = deviation = std::max(gap, std::max(h, l));
        return deviation <= 3.0 * tol;
    }
};

// The older comparison: the same mid-point tests over the parameters of the
// edges' ends on their curves, and the ends judged by the better of the two
// ways of pairing them; vertices that stand for one point must lie within
// tol of each other.
int older_edge_comparison(EDGE* e1, EDGE* e2, const curve& c1, const curve& c2, double tol,
                          double& gap, double& deviation, double& end_gap) {
    double a1 = 0.0;
    double b1 = 0.0;
    double a2 = 0.0;
    double b2 = 0.0;
    if (ntq_get_edge_params_with_curve(e1, a1, b1, c1) == 0 ||
        ntq_get_edge_params_with_curve(e2, a2, b2, c2) == 0) {
        return 0;
    }
    const QOR::interval r1{std::min(a1, b1), std::max(a1, b1)};
    const QOR::interval r2{std::min(a2, b2), std::max(a2, b2)};
    const double f = (r1.start_pt() + r1.end_pt()) / 2.0;
    const double g = (r2.start_pt() + r2.end_pt()) / 2.0;
    mutual_feet feet{c1, c2, f, g, tol, {}, {}};
    if (!feet.at(f, g, gap, deviation) ||
        !feet.at(arc_mid(c1, r1, f), arc_mid(c2, r2, g), gap, deviation) ||
        zm_pos_within_edge_on_curve(e1, feet.f21, c1) == 0 ||
        zm_pos_within_edge_on_curve(e2, feet.f12, c2) == 0) {
        return 0;
    }
    QOR::position s1;
    QOR::position t1;
    QOR::position s2;
    QOR::position t2;
    if (zm_wrap_curve_eval_position(c1, a1, &s1) == 0 ||
        zm_wrap_curve_eval_position(c1, b1, &t1) == 0 ||
        zm_wrap_curve_eval_position(c2, a2, &s2) == 0 ||
        zm_wrap_curve_eval_position(c2, b2, &t2) == 0) {
        return 0;
    }
    const double straight = std::max((s1 - s2).len(), (t1 - t2).len());
    const double crossed = std::max((s1 - t2).len(), (t1 - s2).len());
    end_gap = gap = std::min(straight, crossed);
    for (VERTEX* v : {e1->start(), e1->end()}) {
        for (VERTEX* w : {e2->start(), e2->end()}) {
            if (zm_are_vertices_same(v, w) != 0 &&
                (zm_get_vertex_position(v) - zm_get_vertex_position(w)).len() > tol) {
                return 0;
            }
        }
    }
    return gap > tol ? 0 : 1;
}

// Whether e2 is e1 moved as a whole, its ends either way round. A copy
// moved along itself by more than half its length has its middle's foot
// beyond the other edge, and is a copy all the same.
bool is_copy_of(EDGE* e1, EDGE* e2) {
    return moved_as_a_whole(e1, e2, e2->start(), e2->end()) ||
           moved_as_a_whole(e1, e2, e2->end(), e2->start());
}

}  // namespace

int are_two_edge_geom_almost_same(EDGE* e1, EDGE* e2, double tol, double& gap, double& deviation,
                                  double& end_gap, int& agree) {
    agree = 1;
    gap = deviation = end_gap = -1.0;
    CURVE* k1 = zm_get_edge_geometry(e1);
    CURVE* k2 = zm_get_edge_geometry(e2);
    if (k1 == nullptr || k2 == nullptr || !k1->has_equation() || !k2->has_equation()) {
        return 0;
    }
    const curve& c1 = k1->equation();
    const curve& c2 = k2->equation();
    if (version_below(bv::v2130000)) {
        return older_edge_comparison(e1, e2, c1, c2, tol, gap, deviation, end_gap);
    }
    const QOR::interval r1 = comparison_range(e1, c1);
    const QOR::interval r2 = comparison_range(e2, c2);
    const double f = (r1.start_pt() + r1.end_pt()) / 2.0;
    const double g = (r2.start_pt() + r2.end_pt()) / 2.0;

    // The two mid points on each other's curves, then the arc-length mid
    // points; the latest feet must lie within the edges.
    mutual_feet feet{c1, c2, f, g, tol, {}, {}};
    if (!feet.at(f, g, gap, deviation)) {
        return 0;
    }
    const bool old_form = version_below(bv::v2140000);
    if ((old_form || (!intcurve_without_spline(c1) && !intcurve_without_spline(c2))) &&
        !feet.at(arc_mid(c1, r1, f), arc_mid(c2, r2, g), gap, deviation)) {
        return 0;
    }
    if ((zm_pos_within_edge_on_curve(e1, feet.f21, c1) == 0 ||
         zm_pos_within_edge_on_curve(e2, feet.f12, c2) == 0) &&
        !is_copy_of(e1, e2)) {
        return 0;
    }

    // The ends: of the curves, and of the vertices the edges stand for.
    QOR::position a1;
    QOR::position b1;
    QOR::position a2;
    QOR::position b2;
    if (zm_wrap_curve_eval_position(c1, r1.start_pt(), &a1) == 0 ||
        zm_wrap_curve_eval_position(c1, r1.end_pt(), &b1) == 0 ||
        zm_wrap_curve_eval_position(c2, r2.start_pt(), &a2) == 0 ||
        zm_wrap_curve_eval_position(c2, r2.end_pt(), &b2) == 0) {
        return 0;
    }
    end_gap = std::max(std::min((a1 - a2).len(), (a1 - b2).len()),
                       std::min((b1 - b2).len(), (b1 - a2).len()));
    auto positions = [old_form](VERTEX* v) {
        return old_form ? qstd::qor_vector<QOR::position>{zm_get_vertex_position(v)}
                        : zm_get_vertex_positions(v);
    };
    const auto s1 = positions(e1->start());
    const auto t1 = positions(e1->end());
    const auto s2 = positions(e2->start());
    const auto t2 = positions(e2->end());
    const double vertex_gap = std::max(std::min(nearest(s1, s2), nearest(s1, t2)),
                                       std::min(nearest(t1, t2), nearest(t1, s2)));
    end_gap = std::min(end_gap, vertex_gap);
    gap = end_gap;
    if (gap > tol) {
        return 0;
    }
    if (old_form) {
        return 1;
    }
    const double check_tol = std::max(get_ntq_max_stitch_tol().get_value(), tol);
    if (check_gap(c1, c2, r1, r2, check_tol, gap, deviation, 0, false)) {
        return 1;
    }
    if (!version_below(bv::v2160000)) {
        agree = 0;
    }
    return 0;
}
