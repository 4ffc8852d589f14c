// The stitch aggregate's fix and repair phases: every recorded pair merged
// into one shared edge, then the small holes, tiny edges and free faces the
// merge leaves behind cleaned up.

#include "heal/veviruza/attrib/aggrstch_fix.hpp"

#include <algorithm>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/stitch/stchutl2.hpp"
#include "heal/veviruza/topclean/remove_face.hpp"
#include "heal/veviruza/topclean/vertex_edge_links.hpp"
#include "heal/veviruza/util/heal_errors.hpp"
#include "heal/veviruza/util/positions.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/construct/body_conversion.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/degenerate_edges.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/lumps_shells.hpp"
#include "platform/toputil/sliver_faces.hpp"

namespace {

[[noreturn]] void raise_stitching_failed(const char* why) {
    sys_error(veviruza_error_code(veviruza_error::STITCHING_FAILED), why);
}

const curve* curve_of(EDGE* edge) {
    CURVE* c = edge == nullptr ? nullptr : zm_get_edge_geometry(edge);
    return c != nullptr && c->has_equation() ? &c->equation() : nullptr;
}

// -------- the survivor of a pair --------

bool is_intcurve(const curve* c) {
    return c != nullptr && c->type() == curve_type::intcurve;
}

// The curve passes the intersector's strict curve check on the statuses a
// surviving edge must not show.
bool passes_strict_check(const curve* c) {
    if (c == nullptr) {
        return false;
    }
    check_status_list wanted{
        check_self_intersects,  check_no_spline_data, check_coincident_ctrlpts, check_degenerate,
        check_bad_par_intcurve, check_bad_closure,    check_close_knots,        check_bad_range,
        check_irregular,        check_not_g1};
    if (!version_below(bv::v2200000)) {
        for (int s = check_bad_weights; s <= check_short_end_leg; ++s) {
            wanted.add_error(static_cast<check_status>(s));
        }
    }
    return strict_cu_check(*c, wanted).empty();
}

// The box tolerance of the edge's face (a twentieth of its diagonal, at
// most 1), or -1 without a stitch attribute.
double face_box_tolerance(EDGE* e) {
    ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e);
    return a == nullptr ? -1.0 : a->box_tol();
}

// Whether the other edge's curve may serve the pair in the survivor's
// place: a periodic or closed curve cannot take the place of an open one,
// nor a curve that fails the strict check.
bool may_survive_instead(EDGE* other, EDGE* survivor) {
    return !(other->periodic() && !survivor->periodic()) &&
           !(other->closed() && !survivor->closed()) && passes_strict_check(curve_of(other));
}

// Of two edges whose curves are equally good, the one of a face smaller
// than the pair's gap keeps its curve: the other face's loop, larger than
// the gap, takes the move, where the small face's loop would be bent out
// of shape (its sides would cross).
EDGE* keep_the_small_face_edge(EDGE* survivor, EDGE* other, double gap) {
    const double mine = face_box_tolerance(survivor);
    const double theirs = face_box_tolerance(other);
    const bool other_is_small = theirs > 0.0 && gap > theirs && theirs < mine;
    return other_is_small && may_survive_instead(other, survivor) ? other : survivor;
}

EDGE* choose_survivor(EDGE* e1, EDGE* e2, double gap) {
    const curve* c1 = curve_of(e1);
    const curve* c2 = curve_of(e2);
    if (version_below(bv::v2130000)) {
        const bool prefer_analytic =
            !version_below(bv::v2090000) && is_intcurve(c2) && !is_intcurve(c1);
        return prefer_analytic ? e2 : e1;
    }
    EDGE* survivor = nullptr;
    bool e1_passed = false;
    if (is_intcurve(c1) && !is_intcurve(c2)) {
        survivor = passes_strict_check(c2) ? e2 : e1;
    } else {
        e1_passed = passes_strict_check(c1);
        survivor = e1_passed ? e1 : e2;
    }
    if (version_below(bv::v2140000)) {
        return survivor;
    }
    // A periodic or closed curve cannot take the place of an open one.
    EDGE* other = survivor == e1 ? e2 : e1;
    if ((survivor->periodic() && !other->periodic()) || (survivor->closed() && !other->closed())) {
        return other;
    }
    if (is_intcurve(c1) && is_intcurve(c2) && survivor == e1 && e1_passed) {
        const int iso1 = zm_coedge_pcurve_is_iso(e1->coedge());
        const int iso2 = zm_coedge_pcurve_is_iso(e2->coedge());
        if (iso1 != iso2) {
            return iso1 != 0 ? e1 : e2;
        }
    }
    if (is_intcurve(curve_of(survivor)) == is_intcurve(curve_of(other))) {
        return keep_the_small_face_edge(survivor, other, gap);
    }
    return survivor;
}

// -------- two closed edges --------

bool both_closed_curves(EDGE* e1, EDGE* e2) {
    const double resmch = QOR::get_resmch();
    const curve* c1 = curve_of(e1);
    const curve* c2 = curve_of(e2);
    return e1->closed() && e2->closed() && c1 != nullptr && c2 != nullptr && c1->closed() &&
           c2->closed() && e1->param_range().length() > resmch &&
           e2->param_range().length() > resmch;
}

// Whether the edge parameter s, shifted by whole periods of the curve,
// falls in the range.
bool in_range_by_periods(double s, double period, const QOR::interval& range) {
    const double resmch = QOR::get_resmch();
    if (period > resmch) {
        while (s < range.low() - resmch) {
            s += period;
        }
        while (s > range.high() + resmch) {
            s -= period;
        }
    }
    return range.contains(s, resmch);
}

EDGE* split_at_new_vertex(EDGE* edge, const QOR::position& at) {
    EDGE* piece = nullptr;
    zm_split_edge_at_vertex(edge, new VERTEX(new APOINT(at)), piece);
    if (piece == nullptr) {
        raise_stitching_failed("a closed edge could not be split at its partner's vertex");
    }
    return piece;
}

// Two closed edges whose vertices lie apart along their common curve are
// split, each at the foot of the other's vertex, and merged as two pairs.
// Runs in a trial frame of its own; true when both pairs were merged.
bool stitch_split_closed_edges(EDGE* e1, EDGE* e2, const QOR::position& on_e1,
                               const QOR::position& on_e2, double gap,
                               ntq_stitch_options* options) {
    const outcome result = api_frame(bb_type::trial, [&] {
        EDGE* e1b = split_at_new_vertex(e1, on_e1);
        EDGE* e2b = split_at_new_vertex(e2, on_e2);
        const curve& c2 = *curve_of(e2);
        const double t = c2.param(edge_mid_pos(e1));
        const double s = e2->sense() == REVERSED ? -t : t;
        const double period = c2.param_period();
        const bool in_first = in_range_by_periods(s, period, e2->param_range());
        const bool in_second = in_range_by_periods(s, period, e2b->param_range());
        bool stitched = false;
        if (in_first && !in_second) {
            stitched = zm_stitch_two_edges(e1, e2, gap, options) != 0 &&
                       zm_stitch_two_edges(e1b, e2b, gap, options) != 0;
        } else if (in_second && !in_first) {
            stitched = zm_stitch_two_edges(e1, e2b, gap, options) != 0 &&
                       zm_stitch_two_edges(e1b, e2, gap, options) != 0;
        }
        if (!stitched) {
            raise_stitching_failed("the pieces of two closed edges could not be stitched");
        }
    });
    return result.ok();
}

// 1 when the closed pair was split and merged; 0 to merge it as it is.
int try_split_closed_pair(EDGE* e1, EDGE* e2, double gap, ntq_stitch_options* options) {
    const QOR::position p1 = zm_get_vertex_position(e1->start());
    const QOR::position p2 = zm_get_vertex_position(e2->start());
    // Vertices within the pair's gap of each other are one vertex to the
    // stitch, as at every other end it stitches: cutting each edge at the
    // other's would only leave a piece shorter than the gap on both, an
    // edge and a vertex the solid never had.
    if (zm_points_within(p1, p2, std::max(gap, QOR::get_resabs()))) {
        return 0;
    }
    // Each vertex's foot on the other edge's curve: where that edge is cut.
    const QOR::position on_e2 = curve_of(e2)->closest_point(p1);
    const QOR::position on_e1 = curve_of(e1)->closest_point(p2);
    const double l = std::max(QOR::get_resfit(), gap / 10.0);
    if (zm_points_within(on_e2, p2, l) || zm_points_within(on_e1, p1, l)) {
        return 0;
    }
    return stitch_split_closed_edges(e1, e2, on_e1, on_e2, gap, options) ? 1 : 0;
}

// -------- pairs moved apart by much of their length --------

// Whether a side of either face is shorter than ten times the pair's gap:
// a side that short between faces moved that far may cross the other
// sides of its loop, whichever face's copy of it or of its neighbours the
// loop ends up with.
// A curve is at least as long as the line between its ends, so most edges
// are known long enough without integrating along them, which the stitch
// would otherwise do for every edge of both faces of every pair it merges.
bool edge_shorter_than(const EDGE* edge, double length) {
    const QOR::interval range = edge->param_range();
    if (!range.empty() && edge->geometry() != nullptr && edge->geometry()->has_equation() &&
        (edge_param_pos(edge, range.start_pt()) - edge_param_pos(edge, range.end_pt())).len() >=
            length) {
        return false;
    }
    return edge->length() < length;
}

bool face_side_short_against_gap(FACE* face, double gap) {
    ENTITY_LIST edges;
    get_edges(face, edges);
    for (int i = 0; i < edges.count(); ++i) {
        if (edge_shorter_than(static_cast<EDGE*>(edges[i]), 10.0 * gap)) {
            return true;
        }
    }
    return false;
}

bool copies_moved_by_much_of_their_length(EDGE* e1, EDGE* e2, double gap) {
    return gap > QOR::get_resabs() &&
           (face_side_short_against_gap(get_face_of_coedge(e1->coedge()), gap) ||
            face_side_short_against_gap(get_face_of_coedge(e2->coedge()), gap));
}

// Merges the pair with `survivor`'s curve in a trial frame, kept only when
// no loop of the two faces that was simple before crosses itself after.
// -1 when the trial was undone, else the merge's answer.
int try_stitch_with_simple_loops(EDGE* survivor, EDGE* other, double gap,
                                 ntq_stitch_options* options) {
    FACE* f1 = get_face_of_coedge(survivor->coedge());
    FACE* f2 = get_face_of_coedge(other->coedge());
    const bool crossed1 = face_loop_crosses_itself(f1);
    const bool crossed2 = f2 != f1 && face_loop_crosses_itself(f2);
    int stitched = 0;
    bool undone = false;
    const outcome tried = api_frame(bb_type::trial, [&](outcome& out) {
        stitched = zm_stitch_coedge_pair(survivor->coedge(), other->coedge(), gap, 0, options, 0,
                                         nullptr, nullptr);
        if (stitched != 0 && ((!crossed1 && face_loop_crosses_itself(f1)) ||
                              (!crossed2 && f2 != f1 && face_loop_crosses_itself(f2)))) {
            undone = true;
            out = kernel_api_failure();
        }
    });
    return undone || !tried.ok() ? -1 : stitched;
}

// The two copies of a pair moved apart by much of their faces' sides: the
// survivor's curve, unless it makes a loop of the two faces cross itself
// and the other's does not. Where both do, the survivor's.
int stitch_keeping_loops_simple(EDGE* survivor, EDGE* other, double gap,
                                ntq_stitch_options* options) {
    for (EDGE* first : {survivor, other}) {
        const int stitched =
            try_stitch_with_simple_loops(first, first == survivor ? other : survivor, gap, options);
        if (stitched >= 0) {
            return stitched;
        }
    }
    return zm_stitch_coedge_pair(survivor->coedge(), other->coedge(), gap, 0, options, 0, nullptr,
                                 nullptr);
}

SHELL* shell_of_edge(EDGE* edge) {
    FACE* face = edge->coedge() == nullptr ? nullptr : get_face_of_coedge(edge->coedge());
    return face == nullptr ? nullptr : face->shell();
}

void join_containers(EDGE* e1, EDGE* e2) {
    SHELL* s1 = shell_of_edge(e1);
    SHELL* s2 = shell_of_edge(e2);
    if (s1 == nullptr || s2 == nullptr || s1 == s2) {
        return;
    }
    if (s1->lump() != nullptr && s2->lump() != nullptr) {
        zm_merge_lumps(s1->lump(), s2->lump());
    }
    zm_merge_shells(s1, s2);
}

// The stitch attribute of the face's first edge that records a partner
// other than its own edge.
ATTRIB_ZM_ENT_STITCH_EDGE* first_paired_edge_of(const ATTRIB_ZM_AGGR_STITCH& aggregate,
                                                FACE* face) {
    ENTITY_LIST edges;
    get_edges(face, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* a = static_cast<ATTRIB_ZM_ENT_STITCH_EDGE*>(aggregate.get_attrib(edges[i]));
        if (a != nullptr && a->partner_edge() != nullptr && a->partner_edge() != edges[i]) {
            return a;
        }
    }
    return nullptr;
}

}  // namespace

// -------- free functions --------

int zm_stitch_two_edges(EDGE* e1, EDGE* e2, double gap, ntq_stitch_options* options) {
    if (e1 == nullptr || e2 == nullptr || e1->coedge() == nullptr || e2->coedge() == nullptr) {
        return 0;
    }
    if (!version_below(bv::v2170000) && both_closed_curves(e1, e2) &&
        try_split_closed_pair(e1, e2, gap, options) != 0) {
        return 1;
    }
    join_containers(e1, e2);
    EDGE* survivor = choose_survivor(e1, e2, gap);
    EDGE* other = survivor == e1 ? e2 : e1;
    if (copies_moved_by_much_of_their_length(survivor, other, gap) &&
        may_survive_instead(other, survivor)) {
        return stitch_keeping_loops_simple(survivor, other, gap, options);
    }
    return zm_stitch_coedge_pair(survivor->coedge(), other->coedge(), gap, 0, options, 0, nullptr,
                                 nullptr);
}

int zm_collapse_and_stitch(EDGE* short_edge, EDGE* a, EDGE* b, double gap,
                           ntq_stitch_options* options) {
    if (short_edge == nullptr || short_edge->coedge() == nullptr || a == nullptr || b == nullptr) {
        return 0;
    }
    int stitched = 0;
    const outcome result = api_frame(bb_type::trial, [&](outcome& out) {
        kill_degen_edge_vertex(short_edge->coedge());
        stitched =
            zm_stitch_coedge_pair(a->coedge(), b->coedge(), gap, 0, options, 0, nullptr, nullptr);
        if (stitched == 0) {
            // Undoes the collapse as well.
            out = kernel_api_failure();
        }
    });
    return result.ok() && stitched != 0 ? 1 : 0;
}

int zm_coedge_far_from_face(COEDGE* c) {
    FACE* face = get_face_of_coedge(c);
    SURFACE* surface = face == nullptr ? nullptr : zm_get_face_geometry(face);
    if (surface == nullptr || !surface->has_equation()) {
        return 0;
    }
    const QOR::position mid = coedge_mid_pos(c);
    return (surface->equation().point_perp(mid) - mid).len() >= 1.0 ? 1 : 0;
}

int zm_coedge_pcurve_is_iso(COEDGE* c) {
    PCURVE* p = c == nullptr ? nullptr : zm_get_coedge_geometry(c);
    if (p == nullptr || !p->has_equation() || p->equation().cur() == nullptr) {
        return 0;
    }
    const auto points = bs2_curve_control_points(p->equation().cur());
    if (points.empty()) {
        return 0;
    }
    const double tol = QOR::get_resabs();
    bool constant_u = true;
    bool constant_v = true;
    for (const QOR::par_pos& uv : points) {
        constant_u = constant_u && std::fabs(uv.u() - points.front().u()) <= tol;
        constant_v = constant_v && std::fabs(uv.v() - points.front().v()) <= tol;
    }
    return constant_u || constant_v ? 1 : 0;
}

// -------- fix phase --------

int ATTRIB_ZM_AGGR_STITCH::stitch_two_edges(ATTRIB_ZM_ENT_STITCH_EDGE* attrib) {
    if (attrib == nullptr || attrib->edge() == nullptr || attrib->partner_edge() == nullptr) {
        return 0;
    }
    EDGE* edge = attrib->edge();
    EDGE* partner = attrib->partner_edge();
    if (attrib->unshared() == 0) {
        // An edge shared already keeps no partner to merge, or the fix
        // phase's face scan would find it again and again.
        attrib->set_partner_edge(nullptr);
        return 0;
    }
    backup();
    stitch_performed_ = 1;
    const double gap = attrib->gap_size();
    attrib->set_partner_edge(nullptr);
    if (version_below(bv::v2130000) && gap > options_.repair_tol - QOR::get_resabs()) {
        return 0;
    }
    return zm_stitch_two_edges(edge, partner, gap, &options_);
}

void ATTRIB_ZM_AGGR_STITCH::fix() {
    backup();
    if (do_stitch_ == 0) {
        return;
    }
    set_heal_status(MODULE_HEAL_FIX_RUNNING);
    const int open_edges = num_invalid_unshared_edges();
    unstitched_ = open_edges > 0 ? 1 : 0;
    if (open_edges == 0) {
        auto* body = static_cast<BODY*>(owner());
        if (version_below(bv::v2231000)) {
            zm_fix_vertex_edge_links(body, nullptr);
        }
        ENTITY_LIST faces;
        get_faces(body, faces);
        for (int i = 0; i < faces.count(); ++i) {
            auto* face = static_cast<FACE*>(faces[i]);
            // Each round clears the partner it meets, so the scan of a
            // face ends.
            while (ATTRIB_ZM_ENT_STITCH_EDGE* paired =
                       face->is_lost() ? nullptr : first_paired_edge_of(*this, face)) {
                stitch_two_edges(paired);
            }
        }
        zm_coalesce_unshared_loops(body, &stitch_results_);
    }
    set_heal_status(MODULE_HEAL_PHASE_DONE);
}

// -------- repair phase --------

namespace {

constexpr double no_match = 999.0;

double max_tolerance() {
    return get_tolmod_max_tol().get_value();
}

// The gap of two edges that match within tol; no_match otherwise.
double match_gap(EDGE* a, EDGE* b, double tol) {
    double gap = -1.0;
    return zm_are_edges_almost_same(a, b, tol, gap) != 0 ? gap : no_match;
}

// The first edge around the vertex, other than e, among the free loops'
// edges.
EDGE* free_neighbour(VERTEX* v, EDGE* e, const ENTITY_LIST& free_edges) {
    ENTITY_LIST around;
    zm_get_edges_around_vertex(v, around);
    for (int i = 0; i < around.count(); ++i) {
        auto* x = static_cast<EDGE*>(around[i]);
        if (x != nullptr && x != e && free_edges.contains(x)) {
            return x;
        }
    }
    return nullptr;
}

bool share_a_vertex(EDGE* a, EDGE* b) {
    return a->start() == b->start() || a->start() == b->end() || a->end() == b->start() ||
           a->end() == b->end();
}

bool is_degenerate_closed_edge(EDGE* e) {
    COEDGE* c = e->coedge();
    return e->closed() && c != nullptr && c->partner_or_null() == nullptr && c->next() != nullptr &&
           c->next() != c && zm_coedge_far_from_face(c) != 0;
}

double stitch_gap_of(EDGE* edge, double otherwise) {
    ATTRIB_ZM_ENT_STITCH_EDGE* a = edge == nullptr ? nullptr : find_edge_stitch_attrib(edge);
    return a != nullptr ? a->gap_size() : otherwise;
}

// A short free edge between two stitched neighbours that is shorter than
// their gaps is a leftover of the merge.
bool is_tiny_between_stitched(EDGE* e, double m) {
    COEDGE* c = e->coedge();
    if (c == nullptr || c->next() == nullptr || c->previous() == nullptr || c->next() == c ||
        c->previous() == c || c->next()->partner_or_null() == nullptr ||
        c->previous()->partner_or_null() == nullptr) {
        return false;
    }
    double g = stitch_gap_of(c->previous()->edge(), QOR::get_resabs());
    if (find_edge_stitch_attrib(c->next()->edge()) != nullptr) {
        g = std::max(g, stitch_gap_of(c->next()->edge(), g));
    }
    const double length = zm_calculate_edge_length(e, 0);
    if (g > length) {
        return true;
    }
    return !version_below(bv::v2190000) && length < 2.0 * g && length < m &&
           (e->start_pos() - e->end_pos()).len() < g;
}

// The triangle of free edges e, A and B closed by collapsing the shortest
// and stitching the other two: the pairing with the smallest gap is tried
// first, then A with B at the repair tolerance. True on a success.
bool repair_free_triangle(EDGE* e, const ENTITY_LIST& free_edges, double m,
                          ntq_stitch_options* options) {
    if (zm_is_removable_short_edge(e, m) == 0) {
        return false;
    }
    EDGE* a = free_neighbour(e->start(), e, free_edges);
    EDGE* b = a == nullptr ? nullptr : free_neighbour(e->end(), e, free_edges);
    if (b == nullptr || a == b || !share_a_vertex(a, b) || nonmanifold_vertex(e->start())) {
        return false;
    }
    const double resabs = QOR::get_resabs();
    if (!version_below(bv::v2200000)) {
        const double le = e->length();
        const double la = a->length();
        const double lb = b->length();
        const double r = lb > m ? no_match : match_gap(e, a, std::min({m, 0.9 * le, 0.9 * la}));
        const double t = la > m ? no_match : match_gap(b, e, std::min({m, 0.9 * le, 0.9 * lb}));
        const double u = le > m ? no_match : match_gap(a, b, std::min({m, 0.9 * la, 0.9 * lb}));
        int stitched = 0;
        if (u < no_match && u < r + resabs && u < t + resabs) {
            stitched = zm_collapse_and_stitch(e, a, b, u, options);
        } else if (r < no_match && r < u + resabs && r < t + resabs) {
            stitched = zm_collapse_and_stitch(b, e, a, r, options);
        } else if (t < no_match && t < r + resabs && t < u + resabs) {
            stitched = zm_collapse_and_stitch(a, e, b, t, options);
        }
        if (stitched != 0) {
            return true;
        }
    }
    const double g = match_gap(a, b, m);
    return g < no_match && zm_collapse_and_stitch(e, a, b, g, options) != 0;
}

// One pass over the free loops' edges; true when a triangle was closed (the
// edges then changed, so the caller starts again).
bool repair_pass(const ENTITY_LIST& free_edges, double m, ntq_stitch_options* options) {
    for (int i = 0; i < free_edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(free_edges[i]);
        if (e == nullptr || e->is_lost() || e->coedge() == nullptr) {
            continue;
        }
        if (is_degenerate_closed_edge(e)) {
            kill_degen_edge_vertex(e->coedge());
            continue;
        }
        if (repair_free_triangle(e, free_edges, m, options)) {
            return true;
        }
        if (is_tiny_between_stitched(e, m)) {
            kill_degen_edge_vertex(e->coedge());
        }
    }
    return false;
}

// The edges of the closed loops of free edges. An edge without a curve is
// left out: it is where a face closes at a pole or an apex, part of the
// face's own boundary rather than a gap, and removing it would change the
// face.
ENTITY_LIST valid_free_edges(BODY* body) {
    ENTITY_LIST closed;
    ENTITY_LIST open;
    int loops = 0;
    zm_collect_free_edge_loops(body, closed, open, loops);
    ENTITY_LIST gaps;
    for (int i = 0; i < closed.count(); ++i) {
        if (curve_of(static_cast<EDGE*>(closed[i])) != nullptr) {
            gaps.add(closed[i]);
        }
    }
    return gaps;
}

// The largest stitch gap of the body's shared edges; 0 when none.
double largest_shared_gap(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    double largest = 0.0;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e->coedge() != nullptr && e->coedge()->partner_or_null() != nullptr) {
            largest = std::max(largest, stitch_gap_of(e, 0.0));
        }
    }
    return largest;
}

// The largest tolerance among the face's vertices, from resabs; a vertex
// below resabs counts with the tolerance it had when healing began.
double largest_vertex_tolerance(FACE* face) {
    ENTITY_LIST vertices;
    get_vertices(face, vertices);
    const double resabs = QOR::get_resabs();
    double largest = resabs;
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        double tol = v->get_tolerance();
        if (tol < resabs) {
            if (ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* a = find_vertex_geombuild_attrib(v)) {
                tol = a->get_tol();
            }
        }
        largest = std::max(largest, tol);
    }
    return largest;
}

bool has_edge_of_several_faces(const ENTITY_LIST& edges) {
    for (int i = 0; i < edges.count(); ++i) {
        ENTITY_LIST faces;
        zm_get_faces_around_edge(static_cast<EDGE*>(edges[i]), faces);
        if (faces.count() > 1) {
            return true;
        }
    }
    return false;
}

// The faces of the loops of the edges' first coedges, each once.
ENTITY_LIST faces_of_free_edges(const ENTITY_LIST& free_edges) {
    ENTITY_LIST faces;
    for (int i = 0; i < free_edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(free_edges[i]);
        if (FACE* f = e->coedge() == nullptr ? nullptr : get_face_of_coedge(e->coedge())) {
            faces.add(f);
        }
    }
    return faces;
}

// Free sliver faces and faces bounded by two matching free edges; true when
// a face was removed.
bool remove_free_faces(BODY* body, const ENTITY_LIST& free_edges, double m,
                       const ntq_stitch_options& options) {
    const double shared_gap = largest_shared_gap(body);
    const ENTITY_LIST faces = faces_of_free_edges(free_edges);
    bool changed = false;
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        // An earlier removal may have taken this face with it.
        if (f->is_lost() || f->shell() == nullptr) {
            continue;
        }
        ENTITY_LIST edges;
        get_edges(f, edges);
        if (!version_below(bv::v2190000) && !has_edge_of_several_faces(edges)) {
            double width = std::min(m, 5e-4);
            if (!version_below(bv::v2200000)) {
                width = std::max({width, shared_gap, 2.0 * largest_vertex_tolerance(f)});
            }
            if (remove_sliver_face(f, max_tolerance(), width, 1, 1, 1) != 0) {
                changed = true;
                continue;
            }
        }
        if (edges.count() != 2 || !free_edges.contains(edges[0]) ||
            !free_edges.contains(edges[1])) {
            continue;
        }
        double gap = -1.0;
        double deviation = -1.0;
        double end_gap = -1.0;
        int agree = 0;
        if (are_two_edge_geom_almost_same(static_cast<EDGE*>(edges[0]),
                                          static_cast<EDGE*>(edges[1]), options.current_tol, gap,
                                          deviation, end_gap, agree) != 0) {
            const int removed = ntq_remove_face(f);
            changed = changed || removed != 0 || version_below(bv::v2190000);
        }
    }
    return changed;
}

}  // namespace

void ATTRIB_ZM_AGGR_STITCH::repair() {
    if (do_stitch_ == 0) {
        return;
    }
    // The older repair is not provided: below its version nothing is
    // repaired.
    if (version_below(bv::v2180000)) {
        return;
    }
    backup();
    auto* body = static_cast<BODY*>(owner());
    const double m =
        std::min(max_tolerance(), std::max(options_.current_tol, 100.0 * QOR::get_resabs()));
    bool changed = false;
    bool no_free_loop_left = false;
    for (;;) {
        const ENTITY_LIST free_edges = valid_free_edges(body);
        no_free_loop_left = free_edges.count() == 0;
        if (no_free_loop_left || !repair_pass(free_edges, m, &options_)) {
            break;
        }
        changed = true;
    }
    const ENTITY_LIST remaining = valid_free_edges(body);
    if (remaining.count() > 1) {
        changed = remove_free_faces(body, remaining, m, options_) || changed;
        if (!version_below(bv::v2210000)) {
            ENTITY_LIST left = valid_free_edges(body);
            if (left.count() > 0) {
                int count = 0;
                static_cast<void>(
                    api_remove_degenerate_edges(left, count, max_tolerance(), options_.min_tol));
            }
        }
    }
    if (changed && no_free_loop_left) {
        vk_body_to_1d(body);
        if (!version_below(bv::v2190000)) {
            remove_empty_shells(body);
            remove_empty_lumps(body);
        }
    }
}
