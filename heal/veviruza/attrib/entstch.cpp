/*
 * Decides whether two edges lie close enough to be stitched, and remembers the partner and the gap
 * found for each edge. A comparison runs from analyze() or pair() through zm_edge_pair_tolerance()
 * to analyze_using_cache(), which measures the geometry only when the caches of both edges cannot
 * answer. On success pair() links both sides, stores the gap on both and empties the caches around
 * them. The gap is tied to the partner it was measured for, so a changed partner makes gap_size()
 * measure again. In a copy or a restored attribute the edge pointers hold list indices until
 * fix_common() has run.
 */
#include "heal/veviruza/attrib/entstch.hpp"

#include <algorithm>
#include <cstdint>

#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_ENT_STITCH_BASE_TYPE = 0;
int ATTRIB_ZM_ENT_STITCH_EDGE_TYPE = 0;
restore_subclasses ATTRIB_ZM_ENT_STITCH_BASE_subclasses;

namespace {
restore_subclasses ATTRIB_ZM_ENT_STITCH_EDGE_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/entstch";
constexpr const char* base_save_name = "stitch_base_entity_attribute";
constexpr const char* save_name = "individual_stitch_attribute";
// Versions of the saved flag: a placeholder, then the flag itself.
constexpr int placeholder_flag_version = 50000;
constexpr int real_flag_version = 2140002;

// A null edge and an edge without a coedge count as free too, so the constructor and unshared()
// pass their edge on without a null test of their own.
bool edge_is_free(const EDGE* edge) {
    return edge == nullptr || edge->coedge() == nullptr ||
           edge->coedge()->partner_or_null() == nullptr;
}

// A pointer field holding an index while copying or restoring; it is never
// dereferenced, so it is not cast through the class tree.
EDGE* edge_index(std::intptr_t index) {
    return reinterpret_cast<EDGE*>(index);
}

}  // namespace

// -------- ATTRIB_ZM_ENT_STITCH_BASE --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_ENT_STITCH_BASE, ATTRIB_ZM_ENT, ATTRIB_ZM_ENT_STITCH_BASE_LEVEL,
                 base_save_name, source_file, ATTRIB_ZM_ENT_subclasses)

ATTRIB_ZM_ENT_STITCH_BASE::ATTRIB_ZM_ENT_STITCH_BASE(ENTITY* owner) : ATTRIB_ZM_ENT(owner) {}

void ATTRIB_ZM_ENT_STITCH_BASE::save_common(entity_writer& out) const {
    out.write_id_level(base_save_name, ATTRIB_ZM_ENT_STITCH_BASE_LEVEL);
    ATTRIB_ZM_ENT::save_common(out);
}

void ATTRIB_ZM_ENT_STITCH_BASE::restore_common(entity_reader& in) {
    in.read_id_level(base_save_name, ATTRIB_ZM_ENT_STITCH_BASE_LEVEL);
    ATTRIB_ZM_ENT::restore_common(in);
}

// -------- ATTRIB_ZM_ENT_STITCH_EDGE --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_ENT_STITCH_EDGE, ATTRIB_ZM_ENT_STITCH_BASE,
                 ATTRIB_ZM_ENT_STITCH_EDGE_LEVEL, save_name, source_file,
                 ATTRIB_ZM_ENT_STITCH_BASE_subclasses)

ATTRIB_ZM_ENT_STITCH_EDGE::ATTRIB_ZM_ENT_STITCH_EDGE(EDGE* edge)
    : ATTRIB_ZM_ENT_STITCH_BASE(edge), heal_after_stitch_(edge_is_free(edge) ? 1 : 0) {
    // The end positions are taken once, when the attribute is attached. A later change of the edge
    // does not reach them; set_start(), set_end() and copying do.
    if (edge != nullptr) {
        start_ = edge->start_pos();
        end_ = edge->end_pos();
    }
}

EDGE* ATTRIB_ZM_ENT_STITCH_EDGE::edge() const {
    return static_cast<EDGE*>(owner());
}

// Changes one side of the link only and leaves gap_ref_ alone. The mismatch between the two fields
// is what tells gap_size() that the stored gap belongs to an earlier partner.
EDGE* ATTRIB_ZM_ENT_STITCH_EDGE::exchange_partner(EDGE* partner) {
    backup();
    EDGE* old = partner_;
    partner_ = partner;
    return old;
}

// Keeps links mutual and frees partners left behind. With A-B and C-D paired,
// A.set_partner_edge(C) points A at C and clears B, then points C at A and clears D, then finds A
// already at C and stops. Passing null clears this side and its old partner. If the new partner
// has no attribute the walk ends after the first step, with the link held on this side alone.
void ATTRIB_ZM_ENT_STITCH_EDGE::set_partner_edge(EDGE* partner) {
    ATTRIB_ZM_ENT_STITCH_EDGE* side = this;
    EDGE* wanted = partner;
    // Each step links one side; the next step links the new partner back.
    while (side != nullptr && wanted != side->partner_) {
        EDGE* old = side->exchange_partner(wanted);
        if (ATTRIB_ZM_ENT_STITCH_EDGE* old_side = find_edge_stitch_attrib(old)) {
            // The old partner is cleared only while it still points back here; a link it has to
            // some other edge must survive.
            if (old_side->partner_ == side->edge()) {
                old_side->exchange_partner(nullptr);
            }
        }
        if (wanted == nullptr) {
            break;
        }
        EDGE* back = side->edge();
        side = find_edge_stitch_attrib(wanted);
        wanted = back;
    }
}

bool ATTRIB_ZM_ENT_STITCH_EDGE::store_gap(double gap) {
    backup();
    // Recorded before the comparison below, because a new partner may give the same gap as the old
    // one. Leaving early without this would make gap_size() measure the pair again on each call.
    gap_ref_ = partner_;
    // Without a partner no gap can be held, so the value becomes -1 whatever was passed.
    const double value = partner_ == nullptr ? -1.0 : gap;
    if (gap_ == value) {
        return false;
    }
    gap_ = value;
    return true;
}

// Walks back and forth between the partners until a side already holds the value. For a new gap of
// 0.02 this side stores it, the partner stores it, and the return to this side finds 0.02 and ends
// the loop. A partner without an attribute ends it too.
void ATTRIB_ZM_ENT_STITCH_EDGE::set_gap(double gap) {
    ATTRIB_ZM_ENT_STITCH_EDGE* side = this;
    while (side != nullptr && side->store_gap(gap)) {
        side = find_edge_stitch_attrib(side->partner_);
    }
}

void ATTRIB_ZM_ENT_STITCH_EDGE::set_start(const QOR::position& p) {
    backup();
    start_ = p;
}

void ATTRIB_ZM_ENT_STITCH_EDGE::set_end(const QOR::position& p) {
    backup();
    end_ = p;
}

double ATTRIB_ZM_ENT_STITCH_EDGE::get_len() {
    // Only a positive length counts as known. A result of zero, or the -1 of an attribute without
    // an edge, is worked out again at the next call.
    if (length_ > 0.0) {
        return length_;
    }
    backup();
    length_ = edge() == nullptr ? -1.0 : zm_calculate_edge_length(edge(), 1);
    return length_;
}

double ATTRIB_ZM_ENT_STITCH_EDGE::gap_size() {
    // Measures only when the partner has changed since the gap was stored. The verdict of the
    // comparison is ignored and its gap kept even when the edges do not match. A gap of -1 is
    // stored as well, and set_gap() moves gap_ref_ along, so a failed measurement is not repeated
    // at each call.
    if (partner_ != nullptr && partner_ != gap_ref_) {
        double gap = -1.0;
        analyze_using_cache(partner_, zm_edge_pair_tolerance(edge(), partner_, 0.1), gap);
        set_gap(gap);
    }
    return gap_;
}

// A length of zero or less makes get_len() measure again, so it serves to forget the stored one.
void ATTRIB_ZM_ENT_STITCH_EDGE::set_len(double length) {
    backup();
    length_ = length;
}

double ATTRIB_ZM_ENT_STITCH_EDGE::box_tol() {
    if (box_tol_ > 0.0) {
        return box_tol_;
    }
    backup();
    FACE* face = edge() == nullptr ? nullptr : get_face_of_coedge(edge()->coedge());
    const double from_face = zm_edge_box_tolerance(face);
    // The tolerance derived from the face of the edge's coedge is limited to 1.0: 0.3 stays 0.3,
    // while 2.5 becomes 1.0. As with the length, only a positive value is taken as known on the
    // next call.
    box_tol_ = from_face < 1.0 ? from_face : 1.0;
    return box_tol_;
}

void ATTRIB_ZM_ENT_STITCH_EDGE::set_box_tol(double tolerance) {
    backup();
    box_tol_ = tolerance;
}

int ATTRIB_ZM_ENT_STITCH_EDGE::unshared() const {
    return edge_is_free(edge()) ? 1 : 0;
}

int ATTRIB_ZM_ENT_STITCH_EDGE::is_paired() const {
    // The "or" binds tighter than the conditional, so the result is 1 for an edge shared by two
    // coedges even without a partner, and for a free edge once it has one.
    return unshared() == 0 || partner_ != nullptr ? 1 : 0;
}

int ATTRIB_ZM_ENT_STITCH_EDGE::get_gap_from_cache(EDGE* other, double& gap, double& deviation,
                                                  double& end_gap, int& rejected) const {
    zm_gap_size_entry entry;
    // On a miss the four outputs are left untouched, so the caller has to check the result first.
    // Only this edge's own cache is read here, whereas analyze_using_cache() also needs the entry
    // of the other edge.
    if (gap_cache_.get_gap_size_entry(other, entry) == 0) {
        return 0;
    }
    gap = entry.gap;
    deviation = entry.deviation;
    end_gap = entry.end_gap;
    rejected = entry.rejected;
    return 1;
}

int ATTRIB_ZM_ENT_STITCH_EDGE::add_gap_size_entry_to_cache(EDGE* other, double gap,
                                                           double deviation, double end_gap,
                                                           int rejected) {
    backup();
    gap_cache_.add_gap_size_entry({other, gap, deviation, end_gap, rejected});
    return 1;
}

int ATTRIB_ZM_ENT_STITCH_EDGE::analyze(EDGE* other, double tol, double& gap) {
    // analyze_using_cache() takes its tolerance as given, so the adjustment for edges with
    // coinciding ends has to be made by its callers, as here, in pair() and in gap_size().
    return analyze_using_cache(other, zm_edge_pair_tolerance(edge(), other, tol), gap);
}

namespace {

// A stored comparison decides the answer at tol unless it stopped before
// measuring the ends while its deviation would let it go on at tol.
bool entry_decides(const zm_gap_size_entry& e, double tol) {
    // With tol 0.01 the deviation limit is 0.03. An entry with deviation 0.02 and unmeasured ends
    // (end_gap -1) decides nothing and the pair is measured again; one with deviation 0.05 is
    // already too far off and settles the answer. A deviation not above resnor also settles it,
    // with or without a measured end gap.
    const bool would_go_on = e.deviation > QOR::get_resnor() && e.deviation <= 3.0 * tol;
    return !(would_go_on && e.end_gap < 0.0);
}

bool entry_matches(const zm_gap_size_entry& e, double tol) {
    // The deviation may reach three times the tolerance, the end gap only the tolerance itself.
    // Deviation 0.025 with end gap 0.008 matches at 0.01 but not at 0.008, where the deviation
    // limit is 0.024. One stored entry can thus answer for several tolerances.
    return e.rejected == 0 && e.deviation <= 3.0 * tol && e.end_gap >= 0.0 && e.end_gap <= tol;
}

}  // namespace

int ATTRIB_ZM_ENT_STITCH_EDGE::analyze_using_cache(EDGE* other, double tol, double& gap) {
    gap = -1.0;
    ATTRIB_ZM_ENT_STITCH_EDGE* theirs = find_edge_stitch_attrib(other);
    zm_gap_size_entry entry;
    // Only a pair whose both attributes hold the comparison answers from
    // the cache; the other edge's entry is the one taken.
    bool found = gap_cache_.get_gap_size_entry(other, entry) != 0 && theirs != nullptr;
    if (found) {
        found = theirs->gap_cache_.get_gap_size_entry(edge(), entry) != 0;
    }
    if (found && entry_decides(entry, tol)) {
        // The gap is handed out even when the pair does not match, so a caller must go by the
        // return value and not by a gap of zero or more.
        gap = entry.gap;
        return entry_matches(entry, tol) ? 1 : 0;
    }
    double deviation = -1.0;
    double end_gap = -1.0;
    int agree = 1;
    const int same =
        are_two_edge_geom_almost_same(edge(), other, tol, gap, deviation, end_gap, agree);
    // The fit check runs at the tolerance asked: a pair it refuses at one
    // pass may fit at a later, larger one, so that refusal is not kept.
    if (agree == 0 && gap >= 0.0) {
        return same;
    }
    // A gap still negative after the comparison marks the pair as rejected, and entry_matches()
    // then refuses it whatever the tolerance.
    const int rejected = gap < 0.0 ? 1 : 0;
    add_gap_size_entry_to_cache(other, gap, deviation, end_gap, rejected);
    // The result goes to both edges because the lookup above asks for both entries. If only one
    // side were written, the pair would be measured at every call.
    if (theirs != nullptr) {
        theirs->add_gap_size_entry_to_cache(edge(), gap, deviation, end_gap, rejected);
    }
    return same;
}

int ATTRIB_ZM_ENT_STITCH_EDGE::pair(EDGE* other, double tol) {
    double gap = -1.0;
    if (analyze_using_cache(other, zm_edge_pair_tolerance(edge(), other, tol), gap) == 0) {
        return 0;
    }
    // The partner has to be set before the gap, since store_gap() turns the gap into -1 on a side
    // without a partner and notes the current partner as the one measured. A pair that fails the
    // comparison returns before this point with its links and gap unchanged.
    set_partner_edge(other);
    set_gap(gap);
    reset_cache();
    if (ATTRIB_ZM_ENT_STITCH_EDGE* theirs = find_edge_stitch_attrib(other)) {
        theirs->reset_cache();
    }
    // Must follow set_partner_edge(), because the walk uses partner_ to reach the edges around the
    // partner's ends as well.
    reset_cache_for_nearby_edges();
    return 1;
}

int ATTRIB_ZM_ENT_STITCH_EDGE::get_pt_perp_from_cache(VERTEX* vertex, QOR::position& foot,
                                                      int& inside) {
    zm_pt_perp_entry entry;
    // The foot is computed on the first request and kept with its inside flag, also when it falls
    // outside. A stored foot is not checked against the present position of the vertex or the
    // curve, so moving either calls for reset_cache() first.
    if (foot_cache_.get_pt_perp_entry(vertex, entry) == 0) {
        zm_vertex_foot_on_edge(entry.foot, edge(), vertex, entry.inside);
        entry.vertex = vertex;
        backup();
        foot_cache_.add_pt_perp_entry(entry);
    }
    foot = entry.foot;
    inside = entry.inside;
    return 1;
}

void ATTRIB_ZM_ENT_STITCH_EDGE::reset_cache() {
    // With both caches empty there is nothing to forget, and the early return spares a backup.
    if (gap_cache_.size() == 0 && foot_cache_.size() == 0) {
        return;
    }
    backup();
    gap_cache_.reset();
    foot_cache_.reset();
}

void ATTRIB_ZM_ENT_STITCH_EDGE::reset_cache_for_nearby_edges() {
    EDGE* own = edge();
    if (own == nullptr) {
        return;
    }
    ENTITY_LIST around;
    for (EDGE* e : {own, partner_}) {
        if (e != nullptr) {
            zm_get_edges_around_vertex(e->start(), around);
            zm_get_edges_around_vertex(e->end(), around);
        }
    }
    for (int i = 0; i < around.count(); ++i) {
        auto* e = static_cast<EDGE*>(around[i]);
        // This edge and its partner are passed over, as pair() clears their caches itself. Another
        // caller that needs those two cleared has to do so separately.
        if (e == own || e == partner_) {
            continue;
        }
        if (ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e)) {
            a->reset_cache();
        }
    }
}

// The new piece gets its own attribute with this one's box tolerance; both
// forget what they cached, and this edge is to be healed after stitching.
void ATTRIB_ZM_ENT_STITCH_EDGE::split_owner(ENTITY* new_piece) {
    auto* piece = static_cast<EDGE*>(new_piece);
    ATTRIB_ZM_ENT_STITCH_EDGE* other = find_edge_stitch_attrib(piece);
    if (other == nullptr) {
        other = new (source_file, __LINE__) ATTRIB_ZM_ENT_STITCH_EDGE(piece);
    }
    // box_tol() is called instead of reading the field, so that a tolerance not yet known is
    // derived first and the piece does not inherit an unset value.
    other->set_box_tol(box_tol());
    other->reset_cache();
    reset_cache();
    backup();
    heal_after_stitch_ = 1;
}

// Both edges forget their caches, whichever of them goes away, as the second argument is ignored.
// Partner and gap are left as they were.
void ATTRIB_ZM_ENT_STITCH_EDGE::merge_owner(ENTITY* other, int) {
    if (ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(static_cast<EDGE*>(other))) {
        a->reset_cache();
    }
    reset_cache();
    backup();
    heal_after_stitch_ = 1;
}

// Only the flag is saved: before the version that saves it, a false
// placeholder stands in its place.
void ATTRIB_ZM_ENT_STITCH_EDGE::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_ENT_STITCH_EDGE_LEVEL);
    ATTRIB_ZM_ENT_STITCH_BASE::save_common(out);
    if (out.save_version() >= real_flag_version) {
        out.write_logical(heal_after_stitch_ != 0, "F", "T");
    } else if (out.save_version() >= placeholder_flag_version) {
        out.write_logical(false, "F", "T");
    }
}

void ATTRIB_ZM_ENT_STITCH_EDGE::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_ENT_STITCH_EDGE_LEVEL);
    ATTRIB_ZM_ENT_STITCH_BASE::restore_common(in);
    if (in.restore_version() >= real_flag_version) {
        heal_after_stitch_ = in.read_logical("F", "T") ? 1 : 0;
    } else if (in.restore_version() >= placeholder_flag_version) {
        in.read_logical("F", "T");
    }
    // Partners are not saved, so both fields get the index -1, which fix_common() turns into null.
    // A plain null would not do, because 0 is a valid index.
    partner_ = edge_index(-1);
    gap_ref_ = edge_index(-1);
}

void ATTRIB_ZM_ENT_STITCH_EDGE::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM_ENT_STITCH_BASE::copy_scan(list, reason);
    // The partner is listed so that copy_common() can look up its index. A save does not write it,
    // so it is left out there.
    if (partner_ != nullptr && reason != SCAN_SAVE) {
        list.add(partner_);
    }
}

// Every field but the caches, which start empty in a copy; the partner and
// the gap reference travel as indices of the copy list.
void ATTRIB_ZM_ENT_STITCH_EDGE::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                            int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_STITCH_BASE::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_ENT_STITCH_EDGE*>(from);
    auto as_index = [&list](const EDGE* e) {
        return edge_index(e == nullptr ? -1 : list.lookup(e));
    };
    // A partner at position 4 of the list is held as the pointer value 4 from here on, and a
    // missing one as -1. Until fix_common() has run, no method that follows partner_ or gap_ref_
    // may be called on the copy.
    EDGE* partner = as_index(source->partner_);
    EDGE* gap_ref = as_index(source->gap_ref_);
    partner_ = partner;
    gap_ref_ = gap_ref;
    gap_ = source->gap_;
    start_ = source->start_;
    end_ = source->end_;
    length_ = source->length_;
    box_tol_ = source->box_tol_;
    heal_after_stitch_ = source->heal_after_stitch_;
    if (this != source) {
        gap_cache_.reset();
        foot_cache_.reset();
    }
}

// The indices become the copied edges again; an edge outside the copy (a
// partner in another body) gives null, never an index posing as a pointer.
void ATTRIB_ZM_ENT_STITCH_EDGE::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT_STITCH_BASE::fix_common(array, count, reason);
    backup();
    // Both fields must still hold indices at this point. Running this a second time would read
    // real pointers as indices.
    partner_ = static_cast<EDGE*>(
        entity_from_index(array, count, pointer_as_index(partner_), 1, EDGE_TYPE));
    gap_ref_ = static_cast<EDGE*>(
        entity_from_index(array, count, pointer_as_index(gap_ref_), 1, EDGE_TYPE));
}

// -------- free functions --------

ATTRIB_ZM_ENT_STITCH_EDGE* find_edge_stitch_attrib(const EDGE* edge) {
    // A null edge gives a null attribute, and the loops in set_partner_edge() and set_gap() count
    // on this to end when there is no partner.
    if (edge == nullptr) {
        return nullptr;
    }
    return static_cast<ATTRIB_ZM_ENT_STITCH_EDGE*>(
        find_leaf_attrib(edge, ATTRIB_ZM_ENT_STITCH_EDGE_TYPE));
}

int zm_are_edges_almost_same(EDGE* a, EDGE* b, double tol, double& gap) {
    if (a != nullptr && b != nullptr) {
        // Only the first edge is asked for an attribute. With one, the answer may come from the
        // caches and the tolerance is adjusted; without one, the geometry is compared at tol as
        // given and nothing is remembered.
        if (ATTRIB_ZM_ENT_STITCH_EDGE* attrib = find_edge_stitch_attrib(a)) {
            return attrib->analyze(b, tol, gap);
        }
    }
    double deviation = -1.0;
    double end_gap = -1.0;
    int agree = 1;
    return are_two_edge_geom_almost_same(a, b, tol, gap, deviation, end_gap, agree);
}

// Widens the tolerance to at least resfit for two edges whose ends already coincide, and returns
// tol unchanged for others. Both edges must be non-null, as their ends are read at once.
double zm_edge_pair_tolerance(EDGE* first, EDGE* second, double tol) {
    const double resabs2 = QOR::get_resabs() * QOR::get_resabs();
    const QOR::position s2 = second->start_pos();
    const QOR::position e2 = second->end_pos();
    for (const QOR::position& p : {first->start_pos(), first->end_pos()}) {
        // Each end of the first edge is held against the nearer end of the second, so edges
        // running in opposite directions qualify too. Squared distances are compared with squared
        // resabs.
        const double nearer = std::min(QOR::distance_sq(p, s2), QOR::distance_sq(p, e2));
        if (nearer > resabs2) {
            return tol;
        }
    }
    const double raised = std::max(tol, QOR::get_resfit());
    const double cap = get_ntq_max_stitch_tol().get_value();
    // Below version 2200000 no cap applies. From there up to 2200100 it applies whatever its
    // value, and from 2200100 on only when it is larger than resabs.
    const bool capped = version_below(bv::v2200000)
                            ? false
                            : (cap > QOR::get_resabs() || version_below(bv::v2200100));
    // The cap can also go below the tolerance asked for: with tol 0.005, resfit 0.001 and a cap of
    // 0.002 the result is 0.002.
    return capped && raised > cap ? cap : raised;
}
