#include "heal/veviruza/attrib/edgmbld.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"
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

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::is_tangential(int level) {
    EDGE* e = edge();
    if (e == nullptr || zm_get_edge_geometry(e) == nullptr || e->coedge() == nullptr ||
        e->coedge()->partner_or_null() == nullptr) {
        return 0;
    }
    return level == 1 ? tangency_level1_ : tangency_level0_;
}

int ATTRIB_ZM_ENT_GEOMBUILD_EDGE::is_analytic_edge_G1_healed() {
    return -1;
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::get_coedge_details(zm_coedge_details& first,
                                                      zm_coedge_details& second) const {
    EDGE* e = edge();
    if (e == nullptr || zm_get_edge_geometry(e) == nullptr || e->coedge() == nullptr) {
        return;
    }
    COEDGE* c1 = e->coedge();
    if (auto* a = find_coedge_geombuild_attrib(c1)) {
        first = a->get_coedge_details();
    }
    if (COEDGE* c2 = c1->partner_or_null()) {
        if (auto* a = find_coedge_geombuild_attrib(c2)) {
            second = a->get_coedge_details();
        }
    }
}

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

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::reset_box_and_param_range() {
    EDGE* e = edge();
    if (e == nullptr) {
        return;
    }
    e->set_sense(e->sense(), 1);
    e->set_bound(nullptr);
}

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

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::reset_tangency_details() {
    backup();
    tangency_level0_ = -1;
    tangency_level1_ = -1;
}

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

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::lose() {
    if (old_geometry_.get() != nullptr) {
        backup();
        old_geometry_.give_up();
    }
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::lose();
}

void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_EDGE_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::save_common(out);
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
    old_geometry_.scan(list, reason);
}

// The markers are not carried.
void ATTRIB_ZM_ENT_GEOMBUILD_EDGE::copy_common(ENTITY_LIST& list, const ENTITY* from,
                                               pointer_map* map, int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_ENT_GEOMBUILD_EDGE*>(from);
    old_geometry_.copy_as_index(source->old_geometry_, list);
    old_sense_ = source->old_sense_;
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
    old_geometry_.fix(array, count, CURVE_TYPE);
}
