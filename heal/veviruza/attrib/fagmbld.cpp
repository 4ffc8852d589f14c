/*
 * Keeps, for one face, the surface and sense it had when the attribute was attached, along with
 * measures worked out on demand, and funnels changes of the face's geometry through setters. Both
 * setters first clear this attribute's results and those on the vertices, edges and coedges below
 * the face, then change the face itself. The measures use negative values for "not known yet", and
 * backup is called ahead of writing them so that roll-back can undo the write. Copying runs in
 * three steps: the scan lists the held surface, the copy stores its index in that list, and the
 * fix-up turns the index back into a pointer.
 */
#include "heal/veviruza/attrib/fagmbld.hpp"

#include <algorithm>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_ENT_GEOMBUILD_FACE_TYPE = 0;

namespace {
restore_subclasses ATTRIB_ZM_ENT_GEOMBUILD_FACE_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/fagmbld";
// The define macro, the writer and the reader share this string, so changing it stops earlier
// saved data from matching.
constexpr const char* save_name = "attrib_zm_face_geombuild";

// Calls `act` on every entity of that type under the face.
template <class Act>
void for_each_under(FACE* face, int type, Act act) {
    ENTITY_LIST list;
    // The list is complete before the first call of act, so act does not run during the topology
    // walk.
    get_entities_of_type(type, face, list);
    for (int i = 0; i < list.count(); ++i) {
        act(list[i]);
    }
}
}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_FACE, ATTRIB_ZM_ENT_GEOMBUILD_BASE,
                 ATTRIB_ZM_ENT_GEOMBUILD_FACE_LEVEL, save_name, source_file,
                 ATTRIB_ZM_ENT_GEOMBUILD_BASE_subclasses)

ATTRIB_ZM_ENT_GEOMBUILD_FACE::ATTRIB_ZM_ENT_GEOMBUILD_FACE(FACE* face)
    : ATTRIB_ZM_ENT_GEOMBUILD_BASE(face) {
    if (face == nullptr) {
        return;
    }
    set_bad(-1);
    // Takes a use of the surface, which lose gives back, so the old surface survives a later
    // set_geometry.
    old_geometry_.take(face->geometry());
    old_sense_ = face->sense();
}

FACE* ATTRIB_ZM_ENT_GEOMBUILD_FACE::face() const {
    return static_cast<FACE*>(owner());
}

SURFACE* ATTRIB_ZM_ENT_GEOMBUILD_FACE::new_geometry() const {
    return face() == nullptr ? nullptr : face()->geometry();
}

int ATTRIB_ZM_ENT_GEOMBUILD_FACE::new_sense() const {
    return face() == nullptr ? 0 : face()->sense();
}

double ATTRIB_ZM_ENT_GEOMBUILD_FACE::face_box_size() {
    // Zero counts as a computed size; only a negative value triggers the measurement.
    if (box_size_ >= 0.0) {
        return box_size_;
    }
    backup();
    box_size_ = zm_get_entity_box(face()).diagonal();
    return box_size_;
}

double ATTRIB_ZM_ENT_GEOMBUILD_FACE::get_face_mov_tol() {
    if (move_tol_ >= 0.0) {
        return move_tol_;
    }
    ENTITY_LIST edges;
    zm_get_edges_around_vertices(face(), edges);
    if (edges.count() == 0) {
        // The value equals the unset length -1 divided by 5. Being negative and not stored, it
        // lets a later call look for edges again.
        return -0.2;
    }
    double shortest = -1.0;
    for (int i = 0; i < edges.count(); ++i) {
        const double length = zm_edge_length(static_cast<EDGE*>(edges[i]));
        // The negative start value lets the first edge in whatever its length. With lengths 4, 2.5
        // and 10, shortest goes 4, then 2.5, and the tolerance becomes 0.5.
        if (shortest < 0.0 || length < shortest) {
            shortest = length;
        }
    }
    backup();
    move_tol_ = shortest / 5.0;
    return move_tol_;
}

double ATTRIB_ZM_ENT_GEOMBUILD_FACE::geombuild_tol() {
    double largest = 0.0;
    for_each_under(face(), EDGE_TYPE, [&largest](ENTITY* e) {
        // Edges without the attribute are passed over, so values 0.01 and 0.03 beside a bare edge
        // give 0.03.
        if (auto* a = find_edge_geombuild_attrib(static_cast<EDGE*>(e))) {
            largest = std::max(largest, a->geombuild_tol());
        }
    });
    return largest;
}

int ATTRIB_ZM_ENT_GEOMBUILD_FACE::is_discontinuous() {
    if (discontinuity_ == 0 || discontinuity_ == 1) {
        return discontinuity_;
    }
    backup();
    SURFACE* s = face() == nullptr ? nullptr : zm_get_face_geometry(face());
    if (s == nullptr || !s->has_equation()) {
        // The member still holds its unknown value here, so the question is asked afresh once the
        // face has a surface with an equation.
        return discontinuity_;
    }
    // Only the G1 check is requested, so an empty result means no such break was found, not that
    // the surface passes other checks.
    const check_status_list found = zk_sf_check(s->equation(), {check_not_g1}, 1e-12);
    discontinuity_ = found.empty() ? 0 : 1;
    return discontinuity_;
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::reset() {
    backup();
    set_bad(-1);
    for (int& m : markers_) {
        // Puts back the markers' initial value from the class definition.
        m = -999;
    }
    marker_int_ = 0;
    marker_wide_[0] = marker_wide_[1] = 0;
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::reset_dependents() {
    FACE* f = face();
    if (f == nullptr) {
        return;
    }
    auto reset_attrib = [](ENTITY* e) {
        // Goes through the base class, so each kind of attribute runs its own reset override.
        if (ATTRIB_ZM_ENT_GEOMBUILD_BASE* a = zm_find_entity_geombuild_attrib(e)) {
            a->reset();
        }
    };
    for_each_under(f, VERTEX_TYPE, reset_attrib);
    for_each_under(f, EDGE_TYPE, reset_attrib);
    for_each_under(f, COEDGE_TYPE, reset_attrib);
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::reset_geombuild_tol() {
    if (FACE* f = face()) {
        for_each_under(f, EDGE_TYPE, [](ENTITY* e) {
            if (auto* a = find_edge_geombuild_attrib(static_cast<EDGE*>(e))) {
                a->reset_geombuild_tol();
            }
        });
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::reset_coedge_details() {
    if (FACE* f = face()) {
        for_each_under(f, COEDGE_TYPE, [](ENTITY* c) {
            if (auto* a = find_coedge_geombuild_attrib(static_cast<COEDGE*>(c))) {
                a->reset_coedge_details();
            }
        });
    }
}

// Shared first half of both setters. It does not compare old and new values, so setting the same
// surface or sense again also discards the results.
void ATTRIB_ZM_ENT_GEOMBUILD_FACE::forget_before_change() {
    backup();
    got_used();
    reset();
    reset_dependents();
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::set_geometry(SURFACE* surface) {
    forget_before_change();
    if (FACE* f = face()) {
        f->set_geometry(surface, 1);
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::set_sense(int sense) {
    forget_before_change();
    if (FACE* f = face()) {
        f->set_sense(static_cast<sense_type>(sense), 1);
    }
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::lose() {
    // A face without a surface at attachment left nothing to give up, and then no backup is needed
    // here.
    if (old_geometry_.get() != nullptr) {
        backup();
        old_geometry_.give_up();
    }
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::lose();
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_FACE_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::save_common(out);
    // Of this class's own members only this flag is written; restore_common must read in the same
    // order: level, base data, flag.
    zm_write_saved_flag(out, saved_flag_);
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_FACE_LEVEL);
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::restore_common(in);
    saved_flag_ = zm_read_saved_flag(in);
    // Leaves an index rather than a null pointer, because fix_common later reads the member as an
    // index.
    old_geometry_.forget_for_restore();
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    // The held surface must enter the list here, as copy_common looks up its position there.
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_scan(list, reason);
    old_geometry_.scan(list, reason);
}

// The move tolerance and the markers start afresh in a copy.
void ATTRIB_ZM_ENT_GEOMBUILD_FACE::copy_common(ENTITY_LIST& list, const ENTITY* from,
                                               pointer_map* map, int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_ENT_GEOMBUILD_FACE*>(from);
    old_geometry_.copy_as_index(source->old_geometry_, list);
    old_sense_ = source->old_sense_;
    discontinuity_ = source->discontinuity_;
    box_size_ = source->box_size_;
    saved_flag_ = source->saved_flag_;
}

void ATTRIB_ZM_ENT_GEOMBUILD_FACE::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE::fix_common(array, count, reason);
    // The pointer is about to be rewritten, so the state is backed up first.
    backup();
    old_geometry_.fix(array, count, SURFACE_TYPE);
}
