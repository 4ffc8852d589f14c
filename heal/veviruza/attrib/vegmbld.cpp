#include "heal/veviruza/attrib/vegmbld.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_TYPE = 0;

namespace {
restore_subclasses ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/vegmbld";
constexpr const char* save_name = "attrib_zm_vertex_geombuild";

void reset_coedge_attrib(COEDGE* coedge) {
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
    if (vertex == nullptr) {
        return;
    }
    set_bad(-1);
    old_geometry_.take(vertex->geometry());
    tolerance_ = vertex->get_tolerance();
}

VERTEX* ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::vertex() const {
    return static_cast<VERTEX*>(owner());
}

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

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::reset() {
    backup();
    deviation_from_faces_ = -1.0;
    deviation_from_edges_ = -1.0;
    on_faces_ = -1;
    on_edges_ = -1;
    set_bad(-1);
    for (int& m : markers_) {
        m = -999;
    }
    for (std::int64_t& m : marker_wide_) {
        m = 0;
    }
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
        if (COEDGE* c1 = edge->coedge()) {
            reset_coedge_attrib(c1);
            if (COEDGE* c2 = c1->partner_or_null()) {
                reset_coedge_attrib(c2);
            }
        }
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::reset_geombuild_tol() {
    backup();
    geombuild_tol_ = -1.0;
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::set_geometry(APOINT* point) {
    backup();
    got_used();
    reset();
    reset_dependents();
    if (VERTEX* v = vertex()) {
        v->set_geometry(point, 1);
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::lose() {
    if (old_geometry_.get() != nullptr) {
        backup();
        old_geometry_.give_up();
    }
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::lose();
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::save_common(out);
    zm_write_saved_flag(out, saved_flag_);
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::restore_common(in);
    saved_flag_ = zm_read_saved_flag(in);
    old_geometry_.forget_for_restore();
}

void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_scan(list, reason);
    old_geometry_.scan(list, reason);
}

// The markers start afresh in a copy.
void ATTRIB_ZM_ENT_GEOMBUILD_VERTEX::copy_common(ENTITY_LIST& list, const ENTITY* from,
                                                 pointer_map* map, int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_ENT_GEOMBUILD_VERTEX*>(from);
    old_geometry_.copy_as_index(source->old_geometry_, list);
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
    old_geometry_.fix(array, count, APOINT_TYPE);
}
