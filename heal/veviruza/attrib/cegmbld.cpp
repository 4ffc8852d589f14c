/*
 * Judges whether a coedge's pcurve still matches its edge curve, and records how the coedge lies
 * on its surface. Both answers are computed on first demand and cached, with negative states
 * meaning not known; setting the pcurve or sense through the attribute clears the deviation and
 * badness first. The details are worked out for both coedges of an edge together and stored in
 * both attributes. The geometry held from the time of attachment is counted as used, so it has to
 * be given up in lose() and carried through the scan, copy and fix steps of a copy.
 */
#include "heal/veviruza/attrib/cegmbld.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/geom_bld/curve_check.hpp"
#include "heal/veviruza/geom_bld/surf_check.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

// -------- zm_coedge_details --------

void zm_coedge_details::init() {
    // The direction is left as it was, so a caller that reuses a record sets it itself.
    reset_param_details();
    surface_type = -1;
    loop_neighbour_count = -1;
}

void zm_coedge_details::reset_param_details() {
    iso_kind = 0;
    iso_value = 0.0;
    boundary_side = 0;
    end_to_end = 0;
}

int zm_coedge_details::is_analytic() const {
    return surface_type != SPLINE_TYPE ? 1 : 0;
}

int zm_coedge_details::is_uv() const {
    // A plane counts whatever iso_kind says; any other surface needs an iso line.
    return surface_type == PLANE_TYPE || iso_kind != 0 ? 1 : 0;
}

int zm_coedge_details::is_uv_boun() const {
    if (surface_type != PLANE_TYPE && iso_kind == 0) {
        return 0;
    }
    // Only a spline has to name a boundary. A non-spline surface with iso_kind 1 and boundary_side
    // 0 gives 1, a spline with the same values gives 0.
    if (surface_type != SPLINE_TYPE) {
        return 1;
    }
    return boundary_side != 0 ? 1 : 0;
}

// Passes the same tests as is_uv_boun before the stored flag counts, so a flag set on an inner iso
// line of a spline still reads as 0.
int zm_coedge_details::is_end_to_end() const {
    if (surface_type != PLANE_TYPE && iso_kind == 0) {
        return 0;
    }
    if (surface_type == SPLINE_TYPE && boundary_side == 0) {
        return 0;
    }
    return end_to_end;
}

// -------- ATTRIB_ZM_ENT_GEOMBUILD_COEDGE --------

int ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_TYPE = 0;

namespace {
restore_subclasses ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/cegmbld";
constexpr const char* save_name = "attrib_zm_coedge_geombuild";
}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_COEDGE, ATTRIB_ZM_ENT_GEOMBUILD_BASE,
                 ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_LEVEL, save_name, source_file,
                 ATTRIB_ZM_ENT_GEOMBUILD_BASE_subclasses)

ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::ATTRIB_ZM_ENT_GEOMBUILD_COEDGE(COEDGE* coedge)
    : ATTRIB_ZM_ENT_GEOMBUILD_BASE(coedge) {
    // Restore and copy_data build the attribute without a coedge; the remembered values are then
    // filled in by restore_common or copy_common.
    if (coedge == nullptr) {
        return;
    }
    old_geometry_.take(coedge->geometry());
    old_sense_ = coedge->sense();
    old_edge_geometry_.take(coedge->edge() == nullptr ? nullptr : coedge->edge()->geometry());
    if (FACE* face = get_face_of_coedge(coedge)) {
        old_face_sense_ = zm_get_face_sense(face);
    }
}

COEDGE* ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::coedge() const {
    return static_cast<COEDGE*>(owner());
}

PCURVE* ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::new_geometry() const {
    return coedge() == nullptr ? nullptr : coedge()->geometry();
}

int ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::new_sense() const {
    return coedge() == nullptr ? 0 : coedge()->sense();
}

double ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::deviation() {
    // Both must be known. When the helper decides without measuring, deviation_ stays at -1 and
    // the next call asks again, while does_not_deviate is content with the state alone.
    if (deviation_ >= 0.0 && deviation_state_ >= 0) {
        return deviation_;
    }
    backup();
    double value = deviation_;
    const int reproduces = coedge() == nullptr ? 1 : zm_coedge_pcurve_deviation(coedge(), 0, value);
    // The state is 0 when the pcurve reproduces the edge curve and 1 when it deviates, the reverse
    // of deviation_state_ in the edge attribute. Without a coedge it counts as reproducing.
    deviation_state_ = reproduces == 0 ? 1 : 0;
    deviation_ = value;
    return value;
}

int ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::does_not_deviate() {
    if (deviation_state_ < 0) {
        // Called for its side effect: it sets deviation_state_.
        deviation();
    }
    return deviation_state_ == 0 ? 1 : 0;
}

// The pcurve is judged first and the edge only while the coedge is not computed. An edge without a
// geometry-building attribute makes the coedge bad, since nothing vouches for its curve.
int ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::is_bad() {
    backup();
    set_bad(does_not_deviate() == 0 ? 1 : 0);
    if (ATTRIB_ZM_ENT_GEOMBUILD_BASE::is_bad() == 1) {
        return 1;
    }
    if (is_computed() == 1) {
        return 0;
    }
    EDGE* e = coedge() == nullptr ? nullptr : coedge()->edge();
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* edge_attrib = find_edge_geombuild_attrib(e);
    if (edge_attrib == nullptr || edge_attrib->does_not_deviate() == 0) {
        set_bad(1);
    }
    return ATTRIB_ZM_ENT_GEOMBUILD_BASE::is_bad();
}

zm_coedge_details ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::get_coedge_details() {
    update_coedge_details();
    return details_;
}

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::update_coedge_details() {
    COEDGE* c = coedge();
    // Without an edge curve the state stays negative, so a later call tries again; until then
    // get_coedge_details returns the record as it stands.
    if (details_state_ >= 0 || c == nullptr || c->edge() == nullptr ||
        zm_get_edge_geometry(c->edge()) == nullptr) {
        return;
    }
    backup();
    // Set before the helpers run, so a nested request on this attribute would return at once
    // instead of starting over.
    details_state_ = 1;
    COEDGE* c1 = c->edge()->coedge();
    COEDGE* c2 = c1 == nullptr ? nullptr : c1->partner_or_null();
    if (c2 == nullptr) {
        zm_coedge_details single;
        single.direction = 0;
        zm_spline_coedge_details(c, single);
        // For a one-sided edge just the iso-line part and the direction are kept. With
        // surface_type at -1 the record counts as analytic, even on a spline.
        single.surface_type = -1;
        single.loop_neighbour_count = -1;
        set_coedge_details(&single);
        return;
    }
    zm_coedge_details first;
    zm_coedge_details second;
    first.direction = 0;
    second.direction = 0;
    // The records follow the edge's order: first belongs to the edge's own coedge, second to its
    // partner, whichever of the two was asked.
    zm_update_edge_coedge_details(c->edge(), first, second);
    const bool is_first = c == c1;
    set_coedge_details(is_first ? &first : &second);
    ATTRIB_ZM_ENT_GEOMBUILD_COEDGE* other = find_coedge_geombuild_attrib(is_first ? c2 : c1);
    // The partner gets its record from the same computation, unless it already has one, which is
    // not overwritten.
    if (other != nullptr && other->details_state_ < 0) {
        other->backup();
        other->details_state_ = 1;
        other->set_coedge_details(is_first ? &second : &first);
    }
}

// Does not touch details_state_; a caller that wants the record to count as computed sets the
// state too.
void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::set_coedge_details(const zm_coedge_details* details) {
    backup();
    if (details != nullptr) {
        details_ = *details;
    } else {
        details_.init();
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::reset_coedge_details() {
    backup();
    // Only the state changes. The old record stays in details_ until update_coedge_details
    // replaces it.
    details_state_ = -1;
}

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::reset() {
    backup();
    set_bad(-1);
    marker_a_ = -999;
    marker_b_ = 0;
    for (int& m : marker_c_) {
        m = -999;
    }
    marker_d_ = 0;
    deviation_ = -1.0;
    deviation_state_ = -1;
}

// Has to run before the kernel setter, so that the backup still pairs the old caches with the old
// geometry. The caches are cleared even when there is no coedge to change.
void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::forget_before_change() {
    backup();
    got_used();
    reset();
}

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::set_geometry(PCURVE* pcurve) {
    forget_before_change();
    if (COEDGE* c = coedge()) {
        c->set_geometry(pcurve, 1);
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::set_sense(int sense) {
    forget_before_change();
    if (COEDGE* c = coedge()) {
        c->set_sense(static_cast<sense_type>(sense), 1);
    }
}

namespace {

// A pcurve that is periodic or closed in its own parameter.
bool closed_pcurve(const PCURVE* p) {
    if (p == nullptr || !p->has_equation()) {
        return false;
    }
    return p->equation().periodic() || p->equation().closed();
}

}  // namespace

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::split_owner(ENTITY* new_piece) {
    auto* piece = static_cast<COEDGE*>(new_piece);
    backup();
    // Any attribute the piece already has is removed first, so that it ends up with just the new
    // one.
    if (ATTRIB_ZM_ENT_GEOMBUILD_COEDGE* existing = find_coedge_geombuild_attrib(piece)) {
        existing->unhook();
        existing->lose();
    }
    auto* other = new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_COEDGE(piece);
    other->backup();
    // The constructor took these from the piece as it is now; the remembered senses must be those
    // from before the split.
    other->old_sense_ = old_sense_;
    other->old_face_sense_ = old_face_sense_;
    if (CURVE* old_curve = old_edge_geometry_.get();
        old_curve != nullptr && old_curve->has_equation()) {
        // The piece gets its own curve entity made from the old equation, so the two attributes do
        // not share one. Without an old curve it keeps what its constructor took.
        other->old_edge_geometry_.give_up();
        other->old_edge_geometry_.take(zm_make_curve_entity(old_curve->equation()));
    }
    if (closed_pcurve(old_geometry_.get())) {
        old_geometry_.give_up();
        old_geometry_.take(nullptr);
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::lose() {
    // The uses are returned before the base ends the attribute; the backup is made only when
    // something is held.
    if (old_geometry_.get() != nullptr || old_edge_geometry_.get() != nullptr) {
        backup();
        old_geometry_.give_up();
        old_edge_geometry_.give_up();
    }
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::lose();
}

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::save_common(out);
    zm_write_saved_flag(out, saved_flag_);
}

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::restore_common(in);
    saved_flag_ = zm_read_saved_flag(in);
    // The held geometry is not in the save format, so there is nothing to read back into these
    // two.
    old_geometry_.forget_for_restore();
    old_edge_geometry_.forget_for_restore();
}

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_scan(list, reason);
    // The held entities must be in the list before copy_common runs, because copy_as_index stores
    // them as places in it and fix_common turns those places back into pointers.
    old_geometry_.scan(list, reason);
    old_edge_geometry_.scan(list, reason);
}

// Of the markers only the second wide one is carried.
void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::copy_common(ENTITY_LIST& list, const ENTITY* from,
                                                 pointer_map* map, int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_ENT_GEOMBUILD_COEDGE*>(from);
    old_geometry_.copy_as_index(source->old_geometry_, list);
    old_edge_geometry_.copy_as_index(source->old_edge_geometry_, list);
    old_sense_ = source->old_sense_;
    old_face_sense_ = source->old_face_sense_;
    deviation_ = source->deviation_;
    deviation_state_ = source->deviation_state_;
    details_ = source->details_;
    details_state_ = source->details_state_;
    marker_d_ = source->marker_d_;
    saved_flag_ = source->saved_flag_;
}

void ATTRIB_ZM_ENT_GEOMBUILD_COEDGE::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::fix_common(array, count, reason);
    backup();
    old_geometry_.fix(array, count, PCURVE_TYPE);
    old_edge_geometry_.fix(array, count, CURVE_TYPE);
}
