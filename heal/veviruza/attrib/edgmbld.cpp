/*
 * Measures how well an edge's curve fits its faces and vertices, how tangent the faces are along
 * it, and which tolerances healing may use there. Results are computed on demand and cached, a
 * negative value meaning not known; they draw on the attributes of the edge's vertices, coedges
 * and faces and on the body's aggregate, which supplies the limits. A change through set_geometry
 * or set_sense first clears this edge's deviation caches and those of its vertices and coedges,
 * then calls the kernel setter. Splitting forgets the tangency data and merging combines it, while
 * the remaining methods carry the remembered curve through save, restore and copy.
 */
#include "heal/veviruza/attrib/edgmbld.hpp"

#include <algorithm>
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/fagmbld.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/geom_bld/curve_check.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/geom_bld/surf_check.hpp"
#include "heal/veviruza/solver/edge_tangency.hpp"
#include "heal/veviruza/topclean/edge_g1.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/periods.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE_TYPE = 0;

namespace {
restore_subclasses ATTRIB_ZM_ENT_GEOMBUILD_EDGE_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/edgmbld";
constexpr const char* save_name = "attrib_zm_edge_geombuild";

void reset_vertex_attrib(VERTEX* vertex) {
    if (auto* a = find_vertex_geombuild_attrib(vertex)) {
        a->reset();
    }
}

void reset_coedge_attrib(COEDGE* coedge) {
    if (auto* a = find_coedge_geombuild_attrib(coedge)) {
        a->reset();
    }
}
}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_EDGE, ATTRIB_ZM_ENT_GEOMBUILD_BASE,
                 ATTRIB_ZM_ENT_GEOMBUILD_EDGE_LEVEL, save_name, source_file,
                 ATTRIB_ZM_ENT_GEOMBUILD_BASE_subclasses)

ATTRIB_ZM_ENT_GEOMBUILD_EDGE::ATTRIB_ZM_ENT_GEOMBUILD_EDGE(EDGE* edge)
    : ATTRIB_ZM_ENT_GEOMBUILD_BASE(edge) {
    if (edge == nullptr) {
        return;
    }
    // Badness starts as undecided; is_bad() settles it on the first call.
    set_bad(-1);
    old_geometry_.take(edge->geometry());
    old_sense_ = edge->sense();
}

EDGE* ATTRIB_ZM_ENT_GEOMBUILD_EDGE::edge() const {
    return static_cast<EDGE*>(owner());
}

CURVE* ATTRIB_ZM_ENT_GEOMBUILD_EDGE::new_geometry() const {
    return edge() == nullptr ? nullptr : edge()->geometry();
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::new_sense() const {
    return edge() == nullptr ? 0 : edge()->sense();
}

namespace {

// The body's geometry-building aggregate, or null.
ATTRIB_ZM_AGGR_GEOMBUILD* aggregate_of(EDGE* e) {
    return e == nullptr ? nullptr
                        : static_cast<ATTRIB_ZM_AGGR_GEOMBUILD*>(
                              zm_find_body_aggr_attrib(e, ATTRIB_ZM_AGGR_GEOMBUILD_TYPE));
}

// Null for a one-sided edge as well as for an edge without coedges, so callers also use it to test
// that the edge has two sides.
COEDGE* partner_of_first(EDGE* e) {
    COEDGE* c1 = e == nullptr ? nullptr : e->coedge();
    return c1 == nullptr ? nullptr : c1->partner_or_null();
}

// 1 when 0 <= d <= resabs.
int within_resabs(double d) {
    return d >= 0.0 && d <= QOR::get_resabs() ? 1 : 0;
}

// The distance of the point from the edge's curve, through the list query
// the other checks use; false when it cannot be projected or lies off.
bool point_on_edge_curve(EDGE* e, const QOR::position& p, double& distance) {
    ENTITY_LIST just_this;
    just_this.add(e);
    distance = -1.0;
    return zm_pos_on_all_edge_curves(p, just_this, 1, &distance) != 0;
}

double smallest_length_around(EDGE* e, const ENTITY_LIST* excluded) {
    ENTITY_LIST around;
    zm_get_edges_at_edge_ends(e, around);
    // Stays at -1 when no edge is left to measure, which callers must read as no length known.
    double shortest = -1.0;
    for (int i = 0; i < around.count(); ++i) {
        if (excluded != nullptr && excluded->contains(around[i])) {
            continue;
        }
        const double length = zm_edge_length(static_cast<EDGE*>(around[i]));
        if (shortest < 0.0 || length < shortest) {
            shortest = length;
        }
    }
    return shortest;
}

// Gives -1 when the face has no geometry-building attribute, meaning that its size is unknown.
double face_box_of(COEDGE* c) {
    FACE* f = get_face_of_coedge(c);
    ATTRIB_ZM_ENT_GEOMBUILD_FACE* a = find_face_geombuild_attrib(f);
    return a == nullptr ? -1.0 : a->face_box_size();
}

}  // namespace

// Only a full measurement is cached, and once cached it answers both kinds of call. A quick one,
// with full at 0, is returned but not stored. An edge without a curve has nothing to deviate and
// gets 0.
double ATTRIB_ZM_ENT_GEOMBUILD_EDGE::deviation(int full) {
    if (deviation_ >= 0.0) {
        return deviation_;
    }
    backup();
    if (edge() == nullptr || zm_get_edge_geometry(edge()) == nullptr) {
        deviation_ = 0.0;
        return 0.0;
    }
    // The range and box are brought in line with the present vertices before the curve is sampled
    // against the faces.
    reset_box_and_param_range();
    double value = -1.0;
    zm_edge_deviation_from_faces(edge(), 20, full, value);
    if (full != 0) {
        deviation_ = value;
    }
    return value;
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::does_not_deviate() {
    backup();
    if (deviation_state_ < 0) {
        // Here 1 means good. A value left at -1, when nothing could be measured, fails
        // within_resabs and counts as deviating.
        deviation_state_ = within_resabs(deviation(0));
    }
    return deviation_state_;
}

double ATTRIB_ZM_ENT_GEOMBUILD_EDGE::deviation_from_vertices(int full) {
    if (vertex_deviation_ >= 0.0) {
        return vertex_deviation_;
    }
    backup();
    EDGE* e = edge();
    if (e == nullptr || zm_get_edge_geometry(e) == nullptr) {
        vertex_deviation_ = 0.0;
        return 0.0;
    }
    double d1 = -1.0;
    if (!point_on_edge_curve(e, zm_get_vertex_position(e->start()), d1)) {
        return -1.0;
    }
    double result = d1;
    // A quick call stops once the start vertex alone is beyond tolerance. With distances 0.01 at
    // the start and 0.5 at the end, and a smaller resabs, it returns 0.01 while a full call
    // returns 0.5; that is why only the full result is cached.
    if (full != 0 || d1 < QOR::get_resabs()) {
        double d2 = -1.0;
        if (!point_on_edge_curve(e, zm_get_vertex_position(e->end()), d2)) {
            // A vertex that cannot be placed on the curve gives -1, which is not cached and makes
            // vertices_do_not_deviate answer 0.
            return -1.0;
        }
        result = std::max(d1, d2);
    }
    if (full != 0) {
        vertex_deviation_ = result;
    }
    return result;
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::vertices_do_not_deviate() {
    backup();
    if (vertex_deviation_state_ < 0) {
        vertex_deviation_state_ = within_resabs(deviation_from_vertices(0));
    }
    return vertex_deviation_state_;
}

// Goes from the edge's faces to its vertices on the curve and then to the vertices' own fit with
// their faces, stopping at the first failure. Once the edge is computed only the first test
// counts. An edge without a curve is not bad.
int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::is_bad() {
    backup();
    EDGE* e = edge();
    int bad = 0;
    if (e != nullptr && zm_get_edge_geometry(e) != nullptr) {
        bad = does_not_deviate() == 0 ? 1 : 0;
        if (bad == 0 && is_computed() == 0) {
            bad = vertices_do_not_deviate() == 0 ? 1 : 0;
        }
        for (VERTEX* v : {e->start(), e->end()}) {
            if (bad != 0 || is_computed() != 0) {
                break;
            }
            ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* a = find_vertex_geombuild_attrib(v);
            // A vertex without an attribute counts as bad, because its fit is unknown.
            bad = a == nullptr || a->does_not_deviate_from_faces() == 0 ? 1 : 0;
        }
    }
    set_bad(bad);
    // The first verdict is kept as the incoming state; later calls update the badness but not
    // this.
    if (is_good_incoming() == -1) {
        set_good_incoming(bad == 0 ? 1 : 0);
    }
    return bad;
}

// Like the two limits below, gives -1 when the body has no aggregate; no extreme of zero or more
// can then pass as tangent.
double ATTRIB_ZM_ENT_GEOMBUILD_EDGE::tang_tol() const {
    ATTRIB_ZM_AGGR_GEOMBUILD* a = aggregate_of(edge());
    return a == nullptr ? -1.0 : a->tang_tol();
}

double ATTRIB_ZM_ENT_GEOMBUILD_EDGE::min_spline_tang_tol() const {
    ATTRIB_ZM_AGGR_GEOMBUILD* a = aggregate_of(edge());
    return a == nullptr ? -1.0 : a->min_spline_tang_tol();
}

double ATTRIB_ZM_ENT_GEOMBUILD_EDGE::max_spline_tang_tol() const {
    ATTRIB_ZM_AGGR_GEOMBUILD* a = aggregate_of(edge());
    return a == nullptr ? -1.0 : a->max_spline_tang_tol();
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::update_edge_data() {
    backup();
    // Stores the extremes in edge_data_ and returns the helper's own verdict, which is_tangential
    // falls back on when the extremes stay unset.
    return zm_check_edge_g1(edge(), 1, tang_tol(), &edge_data_.largest, &edge_data_.smallest);
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::tangency_from_edge_data() {
    const double smallest = edge_data_.smallest;
    const double largest = edge_data_.largest;
    tangency_level1_ =
        min_spline_tang_tol() >= smallest && max_spline_tang_tol() >= largest ? 1 : 0;
    tangency_level0_ = min_spline_tang_tol() >= smallest ? 1 : 0;
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::is_tangential(int level) {
    EDGE* e = edge();
    if (e == nullptr || zm_get_edge_geometry(e) == nullptr || partner_of_first(e) == nullptr) {
        return 0;
    }
    zm_coedge_details d1;
    zm_coedge_details d2;
    get_coedge_details(d1, d2);
    // Between two analytic surfaces the stricter level is used whatever was asked. A coedge
    // without an attribute leaves its record unset, which also counts as analytic.
    if (d1.is_analytic() != 0 && d2.is_analytic() != 0) {
        level = 1;
    }
    if (tangency_level0_ < 0 || tangency_level1_ < 0) {
        backup();
        // Extremes below this small negative number count as not measured, so a true zero is not
        // mistaken for unset.
        const double unknown = -QOR::get_resnor();
        if (edge_data_.smallest < unknown || edge_data_.largest < unknown) {
            const int r = update_edge_data();
            // The plain verdict stands for both levels unless the extremes turn out to be known,
            // in which case the next step replaces it.
            tangency_level0_ = r;
            tangency_level1_ = r;
        }
        if (edge_data_.smallest > unknown && edge_data_.largest > unknown) {
            tangency_from_edge_data();
        }
    }
    return level == 1 ? tangency_level1_ : tangency_level0_;
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::is_analytic_edge_G1_healed() {
    EDGE* e = edge();
    // An edge that is not meant to be tangential has nothing to heal and counts as done.
    if (zm_is_analytic_edge_tangential(e, 0) == 0) {
        return 1;
    }
    // Healed only when nothing is left to rebuild, the solver would leave
    // the two surfaces where they are, and the normals agree all along.
    if (zm_is_healing_required(e) != 0 || zm_edge_faces_already_tangent(e) == 0) {
        return 0;
    }
    // Uses resnor rather than the body's tangency tolerance, so healed means tangent to numerical
    // precision.
    return zm_check_edge_g1(e, 1, QOR::get_resnor(), nullptr, nullptr) != 0 ? 1 : 0;
}

// Takes three times the larger of the deviation and the stitch gap, holds it between the
// aggregate's limits, then caps it by a tenth of the smaller face box. Deviation 0.002 and gap
// 0.004 give 0.012; limits 0.001 and 0.01 cut that to 0.01; boxes of 0.05 and 2 cap it at 0.005.
double ATTRIB_ZM_ENT_GEOMBUILD_EDGE::geombuild_tol() {
    if (geombuild_tol_ >= 0.0) {
        return geombuild_tol_;
    }
    backup();
    EDGE* e = edge();
    ATTRIB_ZM_ENT_STITCH_EDGE* stitch = find_edge_stitch_attrib(e);
    const double gap = stitch == nullptr ? 0.0 : stitch->gap_size();
    const double g = gap > 0.0 ? 3.0 * gap : 0.0;
    // The gap term is never negative, so an unmeasured deviation of -1 cannot pull the result
    // below zero.
    double r = std::max(3.0 * deviation(1), g);
    if (ATTRIB_ZM_AGGR_GEOMBUILD* aggregate = aggregate_of(e)) {
        r = std::min(aggregate->tol(), std::max(aggregate->min_tol(), r));
        // The smaller known face box of the two faces; a face without
        // attribute gives none, and the other face's box still caps.
        double b = e->coedge() == nullptr ? -1.0 : face_box_of(e->coedge());
        if (COEDGE* c2 = partner_of_first(e)) {
            const double b2 = face_box_of(c2);
            // A negative box means unknown and must not win as the smaller one.
            if (b2 >= 0.0 && (b < 0.0 || b > b2)) {
                b = b2;
            }
        }
        if (r > aggregate->min_tol()) {
            b /= 10.0;
            // The cap applies only while it stays above the minimum tolerance, so a tiny face
            // cannot push the result under that limit. An unknown box is negative here and fails
            // the same test.
            if (r > b && b > aggregate->min_tol()) {
                r = b;
            }
        }
    }
    geombuild_tol_ = r;
    return r;
}

double ATTRIB_ZM_ENT_GEOMBUILD_EDGE::edge_movemnt_tol() {
    if (movement_tol_ >= 0.0) {
        return movement_tol_;
    }
    backup();
    // A fifth of the shortest edge found around the ends: lengths 4 and 2.5 give 0.5. With no edge
    // found the result is -0.2, which still reads as not known and is worked out again on the next
    // call.
    movement_tol_ = smallest_length_around(edge(), nullptr) / 5.0;
    return movement_tol_;
}

double ATTRIB_ZM_ENT_GEOMBUILD_EDGE::get_specific_mov_tol(ENTITY_LIST excluded) {
    // Not cached, since the answer depends on the excluded edges.
    return smallest_length_around(edge(), &excluded) / 5.0;
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::get_coedge_details(zm_coedge_details& first,
                                                      zm_coedge_details& second) const {
    // Leaves a record untouched when its coedge has no attribute, so callers pass in fresh ones.
    // Although this method is const, asking the coedge attributes may make them compute and store
    // their details.
    EDGE* e = edge();
    if (e == nullptr || zm_get_edge_geometry(e) == nullptr || e->coedge() == nullptr) {
        return;
    }
    if (auto* a = find_coedge_geombuild_attrib(e->coedge())) {
        first = a->get_coedge_details();
    }
    if (COEDGE* c2 = partner_of_first(e)) {
        if (auto* a = find_coedge_geombuild_attrib(c2)) {
            second = a->get_coedge_details();
        }
    }
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::is_uv_uv() const {
    zm_coedge_details d1;
    zm_coedge_details d2;
    get_coedge_details(d1, d2);
    const bool both_analytic = d1.is_analytic() != 0 && d2.is_analytic() != 0;
    // A pair of analytic surfaces is ruled out even when both sides are iso lines. A plane against
    // a spline with iso_kind 1 gives 1.
    return !both_analytic && d1.is_uv() != 0 && d2.is_uv() != 0 ? 1 : 0;
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::is_uv_nonuv() const {
    zm_coedge_details d1;
    zm_coedge_details d2;
    get_coedge_details(d1, d2);
    const bool both_analytic = d1.is_analytic() != 0 && d2.is_analytic() != 0;
    // True when exactly one side is an iso line, so it cannot hold together with is_uv_uv.
    return !both_analytic && (d1.is_uv() != 0) != (d2.is_uv() != 0) ? 1 : 0;
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::is_uv_uv_boun_boun() const {
    zm_coedge_details d1;
    zm_coedge_details d2;
    get_coedge_details(d1, d2);
    const bool both_analytic = d1.is_analytic() != 0 && d2.is_analytic() != 0;
    // Stricter than is_uv_uv: a plane against a spline iso line with boundary_side 0 passes there
    // but fails here.
    return !both_analytic && d1.is_uv_boun() != 0 && d2.is_uv_boun() != 0 ? 1 : 0;
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::is_isospline() const {
    EDGE* e = edge();
    if (e == nullptr || zm_get_edge_geometry(e) == nullptr || partner_of_first(e) == nullptr) {
        return 0;
    }
    return zm_isospline_class(e) != 0 ? 1 : 0;
}

// Clears what depends on the edge's current shape. The tangency levels, edge_data_ and the two
// tolerances are left alone, so a caller that needs them fresh has to clear them separately.
void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::reset() {
    backup();
    set_bad(-1);
    deviation_ = -1.0;
    vertex_deviation_ = -1.0;
    deviation_state_ = -1;
    vertex_deviation_state_ = -1;
    marker_a_ = -999;
    marker_b_ = -999;
    marker_c_ = -100.0;
    reset_box_and_param_range();
}

// Vertices and coedges cache their own fit with this edge, so their attributes go stale with it.
// Only the edge's first coedge and its partner are reached.
void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::reset_dependents() {
    EDGE* e = edge();
    if (e == nullptr) {
        return;
    }
    reset_vertex_attrib(e->start());
    reset_vertex_attrib(e->end());
    if (COEDGE* c1 = e->coedge()) {
        reset_coedge_attrib(c1);
        if (COEDGE* c2 = c1->partner_or_null()) {
            reset_coedge_attrib(c2);
        }
    }
}

namespace {

// The range of the edge's vertices on its curve, each found from the end of
// the range the edge had, in edge terms; false when a vertex cannot be
// placed. A curve that passes a vertex point twice (one folded back onto
// itself) has the vertex on two branches, and the old end tells which.
bool vertex_range_near(const EDGE* e, const QOR::interval& old, QOR::interval& range) {
    // The edge must have a curve with an equation; the caller tests that before it calls.
    const curve& c = e->geometry()->equation();
    if (c.periodic()) {
        // The vertices' range in the period the old range lay in, as the
        // pcurves of the edge's coedges follow the curve's parameters there.
        const QOR::interval plain = e->vertex_param_range();
        const double period = c.param_period();
        if (!plain.bounded() || plain.empty() || period <= 0.0) {
            return false;
        }
        // Both ends move by the same shift, so the length is kept. With period 10, a plain range
        // of 1 to 4 and an old start near 11, the shift is 10 and the range becomes 11 to 14.
        const double shift =
            nearest_branch(plain.start_pt(), old.start_pt(), period) - plain.start_pt();
        range = QOR::interval(plain.start_pt() + shift, plain.end_pt() + shift);
        return true;
    }
    // A reversed edge runs over the negated curve parameter, so the old range is turned into curve
    // terms here and back again at the end. An old range of -5 to -2 searches near 5 for the start
    // vertex and near 2 for the end.
    const double sign = e->sense() == FORWARD ? 1.0 : -1.0;
    double t0 = sign * old.start_pt();
    double t1 = sign * old.end_pt();
    // The guesses are kept apart because the calls below write their results into t0 and t1.
    const double g0 = t0;
    const double g1 = t1;
    if (zm_wrap_curve_param(c, &t0, zm_get_vertex_position(e->start()), &g0) == 0 ||
        zm_wrap_curve_param(c, &t1, zm_get_vertex_position(e->end()), &g1) == 0) {
        return false;
    }
    range = QOR::interval(sign * t0, sign * t1);
    return true;
}

}  // namespace

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::reset_box_and_param_range() {
    EDGE* e = edge();
    if (e == nullptr) {
        return;
    }
    // Both the stored flag and the old range must be read before set_sense, which makes the range
    // follow the vertices again.
    const bool stored =
        e->has_stored_param_range() && e->geometry() != nullptr && e->geometry()->has_equation();
    const QOR::interval old = e->param_range();
    // The sense itself does not change; the call is made for its effect on the range.
    e->set_sense(e->sense(), 1);
    // The range follows the vertices again; where they can be read on
    // another branch or period of the curve than the one the edge ran over,
    // it stays there rather than jump to the other. It stays stored even
    // where the vertices give it now: a vertex that later moves across the
    // start of a closed curve would otherwise carry the range a period on,
    // away from the pcurves that follow the curve's parameters.
    QOR::interval near;
    if (stored && vertex_range_near(e, old, near)) {
        e->set_param_range(near, 1);
    }
    // The bound is dropped last, once the range it depends on is settled.
    e->set_bound(nullptr);
}

// The end vertices drop their tolerances too, so that edge and vertices are worked out afresh
// together.
void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::reset_geombuild_tol() {
    backup();
    geombuild_tol_ = -1.0;
    if (EDGE* e = edge()) {
        for (VERTEX* v : {e->start(), e->end()}) {
            if (auto* a = find_vertex_geombuild_attrib(v)) {
                a->reset_geombuild_tol();
            }
        }
    }
}

// Only the verdicts are dropped. Extremes already in edge_data_ stay, so the next is_tangential
// rates them against the present limits without measuring again.
void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::reset_tangency_details() {
    backup();
    tangency_level0_ = -1;
    tangency_level1_ = -1;
}

// Must run before the kernel setter, while the edge still has its old curve and sense, so that the
// backup and the old parameter range belong to the state being left.
void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::forget_before_change() {
    backup();
    got_used();
    reset();
    reset_dependents();
    reset_box_and_param_range();
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::set_geometry(CURVE* curve) {
    forget_before_change();
    if (EDGE* e = edge()) {
        e->set_geometry(curve, 1, 1);
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::set_sense(int sense) {
    forget_before_change();
    if (EDGE* e = edge()) {
        e->set_sense(static_cast<sense_type>(sense), 1);
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::split_owner(ENTITY* new_piece) {
    auto* piece = static_cast<EDGE*>(new_piece);
    // The piece may already have an attribute; it is removed so that only the new one remains,
    // which remembers the piece's own present curve and sense.
    if (ATTRIB_ZM_ENT_GEOMBUILD_EDGE* existing = find_edge_geombuild_attrib(piece)) {
        existing->unhook();
        existing->lose();
    }
    auto* other = new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_EDGE(piece);
    for (ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a : {this, other}) {
        a->backup();
        a->tangency_level0_ = -1;
        a->tangency_level1_ = -1;
        // The extremes were measured over the whole edge and need not hold for either part, so
        // both are measured again on demand.
        a->edge_data_ = edge_data_struct{};
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::merge_owner(ENTITY* other_edge, int) {
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* other =
        find_edge_geombuild_attrib(static_cast<EDGE*>(other_edge));
    // With nothing known about the other edge, this one's data stay as they are.
    if (other == nullptr) {
        return;
    }
    backup();
    other->backup();
    // The merged edge covers both, so it takes the larger largest and the smaller smallest: 0.01
    // to 0.05 joined with 0.002 to 0.2 gives 0.002 to 0.2. A negative value in the other makes the
    // result unknown.
    if (other->edge_data_.largest < 0.0 || other->edge_data_.largest > edge_data_.largest) {
        edge_data_.largest = other->edge_data_.largest;
    }
    if (other->edge_data_.smallest < 0.0 || other->edge_data_.smallest < edge_data_.smallest) {
        edge_data_.smallest = other->edge_data_.smallest;
    }
    // Known extremes with positive limits are rated afresh; otherwise the old verdicts have to be
    // combined.
    if (edge_data_.largest >= 0.0 && edge_data_.smallest >= 0.0 && min_spline_tang_tol() > 0.0 &&
        max_spline_tang_tol() > 0.0) {
        tangency_from_edge_data();
    } else if (tangency_level0_ < 0 || tangency_level1_ < 0 || other->tangency_level0_ < 0 ||
               other->tangency_level1_ < 0) {
        tangency_level0_ = -1;
        tangency_level1_ = -1;
    } else {
        // Follows the meaning of the levels: one tangent part is enough for level 0, while level 1
        // fails as soon as either part fails.
        if (other->tangency_level0_ == 1) {
            tangency_level0_ = 1;
        }
        if (other->tangency_level1_ == 0) {
            tangency_level1_ = 0;
        }
    }
    // Both attributes end with the same data, so it does not matter which one is read afterwards.
    other->tangency_level0_ = tangency_level0_;
    other->tangency_level1_ = tangency_level1_;
    other->edge_data_ = edge_data_;
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::lose() {
    // The remembered curve's use is returned before the base ends the attribute, and is backed up
    // first so that a roll-back can bring it back.
    if (old_geometry_.get() != nullptr) {
        backup();
        old_geometry_.give_up();
    }
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::lose();
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_EDGE_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::save_common(out);
    // Of this class's own fields only this flag is written; the remembered curve and the
    // measurements are not. restore_common must read in the same order.
    zm_write_saved_flag(out, saved_flag_);
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_EDGE_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::restore_common(in);
    saved_flag_ = zm_read_saved_flag(in);
    old_geometry_.forget_for_restore();
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_scan(list, reason);
    // Puts the remembered curve in the list, where copy_common looks up its index and from which
    // fix_common gets the pointer back.
    old_geometry_.scan(list, reason);
}

// The markers are not carried.
void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::copy_common(ENTITY_LIST& list, const ENTITY* from,
                                               pointer_map* map, int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_ENT_GEOMBUILD_EDGE*>(from);
    old_geometry_.copy_as_index(source->old_geometry_, list);
    old_sense_ = source->old_sense_;
    // The cached measurements travel with the copy, unknown values included, so the copy measures
    // only what the source had not.
    deviation_ = source->deviation_;
    vertex_deviation_ = source->vertex_deviation_;
    edge_data_ = source->edge_data_;
    deviation_state_ = source->deviation_state_;
    vertex_deviation_state_ = source->vertex_deviation_state_;
    tangency_level0_ = source->tangency_level0_;
    tangency_level1_ = source->tangency_level1_;
    geombuild_tol_ = source->geombuild_tol_;
    movement_tol_ = source->movement_tol_;
    saved_flag_ = source->saved_flag_;
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::fix_common(array, count, reason);
    backup();
    // Until this step the held curve is only an index into the array, so it must not be used as a
    // pointer before.
    old_geometry_.fix(array, count, CURVE_TYPE);
}
