/*
 * Measures how far a vertex's point lies from the faces and shared edges around it, and keeps the
 * answers until the vertex moves. Negative values mean "not known yet", so a query computes when
 * it finds one and otherwise answers from the attribute. is_bad asks does_not_deviate, which asks
 * the face and edge tests, which in turn ask the two deviation methods. set_geometry puts in a new
 * point and then drops the kept answers here and on the neighbouring edges and coedges. The point
 * held from construction is carried separately through copying, fixing and loss.
 */
#include "heal/veviruza/attrib/vegmbld.hpp"

#include <algorithm>
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/positions.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/tolerance_geometry.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

int ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_TYPE = 0;

namespace {
restore_subclasses ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/vegmbld";
constexpr const char* save_name = "attrib_zm_vertex_geombuild";

void reset_coedge_attrib(COEDGE* coedge) {
    // The attribute is looked up, not created: a coedge without one has nothing to forget.
    if (auto* a = find_coedge_geombuild_attrib(coedge)) {
        a->reset();
    }
}
}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_VERTEX, ATTRIB_ZM_ENT_GEOMBUILD_BASE,
                 ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_LEVEL, save_name, source_file,
                 ATTRIB_ZM_ENT_GEOMBUILD_BASE_subclasses)

ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::ATTRIB_ZM_ENT_GEOMBUILD_VERTEX(VERTEX* vertex)
    : ATTRIB_ZM_ENT_GEOMBUILD_BASE(vertex) {
    // Null is the default argument. Without a vertex there is no point or tolerance to read, and
    // the fields keep their initial values.
    if (vertex == nullptr) {
        return;
    }
    set_bad(-1);
    old_geometry_.take(vertex->geometry());
    // A tolerant vertex carries its own tolerance; for a plain one it has to be computed.
    tolerance_ = is_TVERTEX(vertex) ? vertex->get_tolerance() : compute_vertex_tolerance(vertex);
}

VERTEX* ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::vertex() const {
    return static_cast<VERTEX*>(owner());
}

// Reads the vertex's present point at each call, while old_geometry() gives the held one, so the
// two differ once set_geometry has put in another point.
APOINT* ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::new_geometry() const {
    return vertex() == nullptr ? nullptr : vertex()->geometry();
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::set_tol(double tolerance) {
    backup();
    tolerance_ = tolerance;
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::set_from_closed_edge_split(int flag) {
    backup();
    from_closed_edge_split_ = flag;
}

namespace {

// 1 when 0 <= d <= resabs.
int within_resabs(double d) {
    // The lower bound matters because -1 stands for a failed or absent measurement, which must not
    // count as lying on the geometry. With a resabs of 1e-6, 5e-7 gives 1 while 2e-6 and -1 give
    // 0.
    return d >= 0.0 && d <= QOR::get_resabs() ? 1 : 0;
}

}  // namespace

qstd::qor_vector<QOR::position> zm_vertex_position_set(VERTEX* vertex) {
    qstd::qor_vector<QOR::position> positions;
    const QOR::position own = zm_get_vertex_position(vertex);
    // Goes in without any test, so the set has at least one point even for a vertex without edges.
    // get_vertex_positions relies on this to tell a built set from an unbuilt one.
    positions.push_back(own);
    ENTITY_LIST edges;
    get_edges(vertex, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        CURVE* c = zm_get_edge_geometry(edge);
        // Skips edges that have no curve to evaluate and edges that do not end at this vertex, for
        // which neither end of the range would be the right one.
        if (c == nullptr || !c->has_equation() ||
            (edge->start() != vertex && edge->end() != vertex)) {
            continue;
        }
        const QOR::interval range = edge->param_range();
        const double at = edge->start() == vertex ? range.start_pt() : range.end_pt();
        // The range follows the edge's direction, while the equation runs in the curve's own
        // direction, so a reversed edge needs the parameter negated. For a range of 2 to 5 and a
        // vertex at the start, t is 2 on a forward edge and -2 on a reversed one. An edge that
        // starts and ends at this vertex gives its start alone.
        const double t = edge->sense() == REVERSED ? -at : at;
        QOR::position p;
        // A failed evaluation adds nothing. Points are compared with the vertex's own point but
        // not with one another, so two edges ending at the same distant point put it in twice.
        if (zm_wrap_curve_eval_position(c->equation(), t, &p) != 0 && !zm_same_point(p, own)) {
            positions.push_back(p);
        }
    }
    return positions;
}

double ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::deviation_from_faces(int full) {
    // A kept value comes from a full scan and so serves both kinds of call. A full scan that ended
    // in -1 is stored as well, but it reads as unknown here and is tried again.
    if (deviation_from_faces_ >= 0.0) {
        return deviation_from_faces_;
    }
    backup();
    ENTITY_LIST faces;
    zm_get_faces_around_vertex(vertex(), faces);
    double largest = -1.0;
    zm_pos_on_all_face_surfaces(zm_get_vertex_position(vertex()), faces, full, largest);
    // A scan that may stop early gives a value good enough for a comparison with resabs, not the
    // largest distance, so it is returned without being kept.
    if (full != 0) {
        deviation_from_faces_ = largest;
    }
    return largest;
}

// The argument has no name because it makes no difference: a partial request gets the full
// measurement as well.
double ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::deviation_from_edges(int) {
    if (deviation_from_edges_ >= 0.0) {
        return deviation_from_edges_;
    }
    backup();
    ENTITY_LIST around;
    zm_get_edges_around_vertex(vertex(), around);
    ENTITY_LIST shared;
    for (int i = 0; i < around.count(); ++i) {
        if (zm_is_edge_shared(static_cast<EDGE*>(around[i])) != 0) {
            shared.add(around[i]);
        }
    }
    // Always measured over every edge: the value is cached, so a partial
    // bound would be answered later as the deviation.
    double largest = 0.0;
    // With no shared edge the answer is 0, which is kept and passes the resabs test. Otherwise the
    // value starts at -1, unknown, until the measurement fills it.
    if (shared.count() > 0) {
        largest = -1.0;
        zm_pos_on_all_edge_curves(zm_get_vertex_position(vertex()), shared, 1, &largest);
    }
    deviation_from_edges_ = largest;
    return largest;
}

double ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::deviation(int full) {
    const double d = deviation_from_faces(full);
    // A partial call needs the edges only while the faces show no deviation. If the faces give
    // 0.4, that already settles the question and is returned, even though an edge might lie
    // farther away.
    if (full != 0 || (d >= 0.0 && d < QOR::get_resabs())) {
        return std::max(d, deviation_from_edges(full));
    }
    return d;
}

int ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::does_not_deviate_from_faces() {
    backup();
    // Three states: -1 unknown, 0 off, 1 on. The partial scan is enough here, because it stops
    // early only at a face beyond resabs, and that already means 0.
    if (on_faces_ < 0) {
        on_faces_ = within_resabs(deviation_from_faces(0));
    }
    return on_faces_;
}

int ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::does_not_deviate_from_edges() {
    backup();
    if (on_edges_ < 0) {
        on_edges_ = within_resabs(deviation_from_edges(0));
    }
    return on_edges_;
}

int ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::does_not_deviate() {
    // The edge test runs only after the face test has passed, so on_edges_ may stay unknown for a
    // vertex that is off its faces.
    return does_not_deviate_from_faces() == 1 && does_not_deviate_from_edges() == 1 ? 1 : 0;
}

int ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::is_bad() {
    backup();
    // The verdict is worked out again on each call, though from kept flags where they exist, and
    // stored before the base class is asked to report it. The qualified call below goes to the
    // base directly; a virtual one would come back here.
    set_bad(does_not_deviate() == 0 ? 1 : 0);
    return ATTRIB_ZM_ENT_GEOMBUILD_BASE::is_bad();
}

double ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::geombuild_tol() {
    if (geombuild_tol_ >= 0.0) {
        return geombuild_tol_;
    }
    backup();
    // Example: deviations of 0.01 and 0.02 give d = 0.06. An edge tolerance of 0.05 does not raise
    // it. If the shortest edge is 0.15 long, the result is the smaller of 0.05 and 0.06, so 0.05.
    // The limit by length keeps the tolerance small beside the edges that meet here.
    double d = 3.0 * std::max(deviation_from_faces(1), deviation_from_edges(1));
    double shortest = -1.0;
    ENTITY_LIST around;
    zm_get_edges_around_vertex(vertex(), around);
    for (int i = 0; i < around.count(); ++i) {
        auto* e = static_cast<EDGE*>(around[i]);
        if (auto* a = find_edge_geombuild_attrib(e)) {
            d = std::max(d, a->geombuild_tol());
        }
        ATTRIB_ZM_ENT_STITCH_EDGE* s = find_edge_stitch_attrib(e);
        // A length held by the edge's stitch attribute is preferred; the edge is measured only
        // when it has no such attribute.
        const double length = s != nullptr ? s->get_len() : zm_calculate_edge_length(e, 1);
        // A negative shortest means no edge has been seen yet. Without that test no positive
        // length could ever replace the starting -1.
        if (shortest < 0.0 || length < shortest) {
            shortest = length;
        }
    }
    geombuild_tol_ = std::min(shortest / 3.0, d);
    return geombuild_tol_;
}

const qstd::qor_vector<QOR::position>& ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::get_vertex_positions() {
    // An empty set means not built. reset() empties it again, so the returned reference should not
    // be relied on across a reset or a move of the vertex.
    if (positions_.empty() && vertex() != nullptr) {
        // The set is part of the attribute's state: a roll-back must empty
        // it again, or it would answer the points of the undone model.
        backup();
        positions_ = zm_vertex_position_set(vertex());
    }
    return positions_;
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::reset() {
    backup();
    deviation_from_faces_ = -1.0;
    deviation_from_edges_ = -1.0;
    on_faces_ = -1;
    on_edges_ = -1;
    set_bad(-1);
    // The markers go back to the values they have in a new attribute.
    for (int& m : markers_) {
        m = -999;
    }
    for (std::int64_t& m : marker_wide_) {
        m = 0;
    }
    positions_.clear();
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::reset_dependents() {
    VERTEX* v = vertex();
    if (v == nullptr) {
        return;
    }
    ENTITY_LIST edges;
    zm_get_edges_around_vertex(v, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        if (auto* a = find_edge_geombuild_attrib(edge)) {
            a->reset();
        }
        // An edge may have no coedge, and a coedge no partner; both are tested before use.
        if (COEDGE* c1 = edge->coedge()) {
            reset_coedge_attrib(c1);
            if (COEDGE* c2 = c1->partner_or_null()) {
                reset_coedge_attrib(c2);
            }
        }
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::reset_geombuild_tol() {
    // Separate from reset(), which keeps this tolerance: after a move, geombuild_tol() goes on
    // giving the earlier value until this is called.
    backup();
    geombuild_tol_ = -1.0;
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::set_geometry(APOINT* point) {
    backup();
    got_used();
    // The edges round the vertex read their parameter ranges from its
    // position when they are reset: the point goes in first, or they would
    // keep the range of where the vertex was.
    if (VERTEX* v = vertex()) {
        v->set_geometry(point, 1);
    }
    // Own answers first, then the neighbours'. Both come after the move, so whatever is asked next
    // is measured from the new point. The held old point is not touched.
    reset();
    reset_dependents();
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::lose() {
    // The use of the old point is given up before the base class ends the attribute; the backup
    // keeps the held point for a roll-back.
    if (old_geometry_.get() != nullptr) {
        backup();
        old_geometry_.give_up();
    }
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::lose();
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::save_common(out);
    // Of this class's own fields only the flag is saved. The measurements are not, so they have to
    // be made again after a restore.
    zm_write_saved_flag(out, saved_flag_);
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::restore_common(in);
    saved_flag_ = zm_read_saved_flag(in);
    // The held point is not in the saved data, so there is nothing to read back for it.
    old_geometry_.forget_for_restore();
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_scan(list, reason);
    // Brings the held point into the copy list, where copy_common looks for it to get its index.
    old_geometry_.scan(list, reason);
}

// The markers start afresh in a copy.
void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::copy_common(ENTITY_LIST& list, const ENTITY* from,
                                                 pointer_map* map, int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_ENT_GEOMBUILD_VERTEX*>(from);
    // The copy holds the point as an index until fix_common. The fields below are plain values and
    // need no fixing.
    old_geometry_.copy_as_index(source->old_geometry_, list);
    positions_ = source->positions_;
    deviation_from_faces_ = source->deviation_from_faces_;
    deviation_from_edges_ = source->deviation_from_edges_;
    on_faces_ = source->on_faces_;
    on_edges_ = source->on_edges_;
    geombuild_tol_ = source->geombuild_tol_;
    tolerance_ = source->tolerance_;
    saved_flag_ = source->saved_flag_;
    from_closed_edge_split_ = source->from_closed_edge_split_;
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::fix_common(array, count, reason);
    backup();
    // Turns the index left by copy_common into the copied point; APOINT_TYPE names the kind of
    // entity expected there.
    old_geometry_.fix(array, count, APOINT_TYPE);
}
