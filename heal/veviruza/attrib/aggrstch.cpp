/*
 * Drives the stitching of one body up to the point where edge pairs are recorded, and answers
 * questions about its free edges and face groups. analyze turns measurements into tolerances and a
 * stitch switch; calculate copies these into the options, takes the body apart into one-lump
 * bodies, runs the driver and puts the lumps back. The pairs live in attributes on the edges, not
 * here, so both phases refresh those attributes around their work. The counts and edge lists are
 * worked out from the current topology on each call. Setters and phases call backup() before they
 * change a member, so that a rollback can bring the old state back.
 */
#include "heal/veviruza/attrib/aggrstch.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/preheal_analysis.hpp"
#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/stitch/pri_stch.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/stitch/stchutl2.hpp"
#include "heal/veviruza/util/heal_errors.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/versions.hpp"
#include "platform/boolean/merge_topology.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

int ATTRIB_ZM_AGGR_STITCH_BASE_TYPE = 0;
int ATTRIB_ZM_AGGR_STITCH_TYPE = 0;
restore_subclasses ATTRIB_ZM_AGGR_STITCH_BASE_subclasses;

namespace {
restore_subclasses ATTRIB_ZM_AGGR_STITCH_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/aggrstch";
constexpr const char* base_save_name = "aggregate_stitch_base_attribute";
constexpr const char* save_name = "aggregate_stitch_attribute";
}  // namespace

// -------- ATTRIB_ZM_AGGR_STITCH_BASE --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_AGGR_STITCH_BASE, ATTRIB_ZM_AGGR, ATTRIB_ZM_AGGR_STITCH_BASE_LEVEL,
                 base_save_name, source_file, ATTRIB_ZM_AGGR_subclasses)

ATTRIB_ZM_AGGR_STITCH_BASE::ATTRIB_ZM_AGGR_STITCH_BASE(BODY* owner) : ATTRIB_ZM_AGGR(owner) {}

void ATTRIB_ZM_AGGR_STITCH_BASE::save_common(entity_writer& out) const {
    out.write_id_level(base_save_name, ATTRIB_ZM_AGGR_STITCH_BASE_LEVEL);
    ATTRIB_ZM_AGGR::save_common(out);
}

void ATTRIB_ZM_AGGR_STITCH_BASE::restore_common(entity_reader& in) {
    in.read_id_level(base_save_name, ATTRIB_ZM_AGGR_STITCH_BASE_LEVEL);
    ATTRIB_ZM_AGGR::restore_common(in);
}

// -------- ATTRIB_ZM_AGGR_STITCH --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_AGGR_STITCH, ATTRIB_ZM_AGGR_STITCH_BASE, ATTRIB_ZM_AGGR_STITCH_LEVEL,
                 save_name, source_file, ATTRIB_ZM_AGGR_STITCH_BASE_subclasses)

ATTRIB_ZM_AGGR_STITCH::ATTRIB_ZM_AGGR_STITCH(BODY* owner)
    : ATTRIB_ZM_AGGR_STITCH_BASE(owner),
      do_stitch_(ntq_stitch_options{}.stitch),
      min_tol_(ntq_stitch_options{}.min_tol),
      max_tol_(ntq_stitch_options{}.max_tol) {}

void ATTRIB_ZM_AGGR_STITCH::set_do_stitch(int value) {
    backup();
    do_stitch_ = value;
}

void ATTRIB_ZM_AGGR_STITCH::set_min_tol(double value) {
    backup();
    min_tol_ = value;
}

void ATTRIB_ZM_AGGR_STITCH::set_max_tol(double value) {
    backup();
    max_tol_ = value;
}

// The pointer leads to the live options, but not every field set through it lasts: analyze and
// calculate overwrite stitch, min_tol and max_tol from the members, and calculate also derives
// repair_tol. Change those through the setters instead.
ntq_stitch_options* ATTRIB_ZM_AGGR_STITCH::set_stitch_options() {
    backup();
    return &options_;
}

// -------- entity attributes --------

namespace {

ENTITY_LIST edges_of(ENTITY* body) {
    ENTITY_LIST edges;
    if (body != nullptr) {
        get_edges(body, edges);
    }
    return edges;
}

// Only the first coedge is looked at: a partner means that another coedge uses the edge as well.
// An edge without any coedge does not count as free.
bool first_coedge_is_free(const EDGE* e) {
    return e->coedge() != nullptr && e->coedge()->partner_or_null() == nullptr;
}

// The free edges of the body, chained: closed loops and open chains.
struct free_edge_chains {
    ENTITY_LIST closed;
    ENTITY_LIST open;
    int loops = 0;
};

// Walks the topology again on each call and keeps no result, so the answers built on it follow
// every merge or split. A caller that needs both lists should call once and keep the struct.
free_edge_chains chains_of(ENTITY* body) {
    free_edge_chains c;
    if (body != nullptr) {
        zm_collect_free_edge_loops(body, c.closed, c.open, c.loops);
    }
    return c;
}

zm_face_group_counts face_groups_of(ENTITY* body) {
    zm_face_group_counts counts;
    zm_count_face_groups(body, &counts);
    return counts;
}

}  // namespace

ATTRIB_ZM_ENT* ATTRIB_ZM_AGGR_STITCH::attach_attrib(ENTITY* entity) {
    // Level 1 of the identity is compared, not the leaf, so classes derived from EDGE pass too and
    // the cast below is valid for them.
    if (!is_entity_type(entity, 1, EDGE_TYPE)) {
        return nullptr;
    }
    auto* edge = static_cast<EDGE*>(entity);
    if (ATTRIB_ZM_ENT_STITCH_EDGE* existing = find_edge_stitch_attrib(edge)) {
        return existing;
    }
    return new (source_file, __LINE__) ATTRIB_ZM_ENT_STITCH_EDGE(edge);
}

void ATTRIB_ZM_AGGR_STITCH::entity_list(ENTITY_LIST& list) const {
    ENTITY_LIST edges;
    get_entities_of_type(EDGE_TYPE, owner(), edges);
    for (int i = 0; i < edges.count(); ++i) {
        // The search is repeated for each edge because the aggregate holds no list of its
        // attributes.
        if (find_edge_stitch_attrib(static_cast<EDGE*>(edges[i])) != nullptr) {
            list.add(edges[i]);
        }
    }
}

ATTRIB_ZM_ENT* ATTRIB_ZM_AGGR_STITCH::get_attrib(ENTITY* entity) const {
    return is_entity_type(entity, 1, EDGE_TYPE)
               ? find_edge_stitch_attrib(static_cast<EDGE*>(entity))
               : nullptr;
}

void ATTRIB_ZM_AGGR_STITCH::detach_attrib(ENTITY* entity) {
    if (ATTRIB_ZM_ENT* a = get_attrib(entity)) {
        a->unhook();
        a->lose();
    }
}

void ATTRIB_ZM_AGGR_STITCH::cleanup() {
    ENTITY_LIST list;
    entity_list(list);
    for (int i = 0; i < list.count(); ++i) {
        detach_attrib(list[i]);
    }
}

void ATTRIB_ZM_AGGR_STITCH::attach_attribs_to_edges() {
    // Below 2140000 shared edges receive an attribute as well. Both phases call
    // detach_redundant_attribs right after this, which takes those off again.
    const bool every_edge = version_below(bv::v2140000);
    const ENTITY_LIST edges = edges_of(owner());
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (every_edge || first_coedge_is_free(e)) {
            attach_attrib(e);
        }
    }
}

void ATTRIB_ZM_AGGR_STITCH::detach_redundant_attribs() {
    const ENTITY_LIST edges = edges_of(owner());
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        const ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e);
        // The attribute itself tells whether its edge is still unshared. The edge list was taken
        // beforehand, so detaching inside the loop is harmless to the walk.
        if (a != nullptr && a->unshared() == 0) {
            detach_attrib(e);
        }
    }
}

void ATTRIB_ZM_AGGR_STITCH::reset_cache() {
    const ENTITY_LIST edges = edges_of(owner());
    for (int i = 0; i < edges.count(); ++i) {
        if (ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(static_cast<EDGE*>(edges[i]))) {
            a->reset_cache();
        }
    }
}

int ATTRIB_ZM_AGGR_STITCH::pair(EDGE* a, EDGE* b, double tol) {
    // The downcast holds because attach_attrib here returns either a stitch edge attribute or
    // null. The attribute stays on a even when b does not match; 0 comes back when a is not an
    // edge.
    auto* attrib = static_cast<ATTRIB_ZM_ENT_STITCH_EDGE*>(attach_attrib(a));
    return attrib == nullptr ? 0 : attrib->pair(b, tol);
}

void ATTRIB_ZM_AGGR_STITCH::invalid_unshared_edges(ENTITY_LIST& list) const {
    const free_edge_chains c = chains_of(owner());
    for (int i = 0; i < c.open.count(); ++i) {
        // Edges are appended; whatever the caller's list already held stays in it.
        list.add(c.open[i]);
    }
}

void ATTRIB_ZM_AGGR_STITCH::valid_unshared_edges(ENTITY_LIST& list) const {
    const free_edge_chains c = chains_of(owner());
    for (int i = 0; i < c.closed.count(); ++i) {
        list.add(c.closed[i]);
    }
}

int ATTRIB_ZM_AGGR_STITCH::num_invalid_unshared_edges() const {
    return chains_of(owner()).open.count();
}

int ATTRIB_ZM_AGGR_STITCH::num_valid_unshared_edges() const {
    return chains_of(owner()).closed.count();
}

int ATTRIB_ZM_AGGR_STITCH::type() const {
    const free_edge_chains c = chains_of(owner());
    // Open chains decide first: a body with four edges in a closed loop and one edge in an open
    // chain gives 3, not 2. With the loop alone it gives 2, and with no free edges 1.
    if (c.open.count() > 0) {
        return 3;
    }
    return c.closed.count() > 0 ? 2 : 1;
}

int ATTRIB_ZM_AGGR_STITCH::num_solid_lumps() const {
    return face_groups_of(owner()).solid_lumps;
}

int ATTRIB_ZM_AGGR_STITCH::num_sheet_lumps() const {
    return face_groups_of(owner()).sheet_lumps;
}

int ATTRIB_ZM_AGGR_STITCH::num_free_faces() const {
    return face_groups_of(owner()).free_faces;
}

// -------- phases --------

void ATTRIB_ZM_AGGR_STITCH::analyze() {
    backup();
    set_heal_status(MODULE_HEAL_ANALYZE_RUNNING);
    ENTITY_LIST input;
    input.add(owner());
    // The analysis sees the options as the caller left them; its findings are copied into them
    // only afterwards.
    ntq_analyze_stitch(input, &anal_results_, &options_);
    // Any non-zero stitch type switches stitching on; the kind itself remains available in the
    // analysis results.
    set_do_stitch(anal_results_.stitch_type != 0 ? 1 : 0);
    set_min_tol(anal_results_.min_tol);
    set_max_tol(anal_results_.max_tol);
    // The stitch driver is handed the options, not the members, so the three values have to be
    // kept equal in both places.
    options_.stitch = do_stitch_;
    options_.min_tol = min_tol_;
    options_.max_tol = max_tol_;
    // Marking attaches both aggregates; without the geometry-building one
    // the tangent tolerance keeps its value.
    if (ATTRIB_ZM_AGGR_GEOMBUILD* geombuild = find_aggr_geombuild(static_cast<BODY*>(owner()))) {
        options_.tang_tol = geombuild->tang_tol();
    }
    attach_attribs_to_edges();
    detach_redundant_attribs();
    set_heal_status(MODULE_HEAL_PHASE_DONE);
}

namespace {

// The faces of each shell of the body, so that faces the unzip of
// non-manifold vertices pulls apart can share a shell again afterwards.
qstd::qor_vector<ENTITY_LIST> faces_by_shell(BODY* body) {
    // One list per shell, in shell order. The lists hold faces, not shells, because the unzip may
    // replace the shells while the faces still tell what belonged together.
    qstd::qor_vector<ENTITY_LIST> groups;
    ENTITY_LIST shells;
    get_shells(body, shells);
    for (int i = 0; i < shells.count(); ++i) {
        if (shells[i] != nullptr) {
            ENTITY_LIST faces;
            get_faces(shells[i], faces);
            groups.push_back(faces);
        }
    }
    return groups;
}

void merge_unzipped_shells_again(const qstd::qor_vector<ENTITY_LIST>& groups) {
    for (const ENTITY_LIST& faces : groups) {
        // The first face stands for the group and the others are brought to its shell. A shell
        // without faces gives an empty list, which is skipped here.
        auto* first = static_cast<FACE*>(faces.first());
        if (first == nullptr) {
            continue;
        }
        for (int i = 0; i < faces.count(); ++i) {
            auto* f = static_cast<FACE*>(faces[i]);
            // Shells are read again for each face, since a merge moves several at once. If A is in
            // one shell and B and C in another, B's turn joins the two, and C then finds its shell
            // equal to A's and is passed over.
            if (f == nullptr || f == first || f->shell() == first->shell() ||
                f->shell() == nullptr || first->shell() == nullptr) {
                continue;
            }
            // Lumps are joined first, so that both shells already belong to one lump when they are
            // merged.
            if (f->shell()->lump() != first->shell()->lump()) {
                vk_merge_lumps(first->shell()->lump(), f->shell()->lump());
            }
            vk_merge_shells(first->shell(), f->shell());
        }
    }
}

// Older behaviour: a face whose edges are all free and whose loops the
// kernel's check refuses gets its first loop turned round.
void reverse_refused_first_loops(BODY* body) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        // Faces with fewer than two loops are left alone.
        if (face == nullptr || face->loop() == nullptr || face->loop()->next() == nullptr) {
            continue;
        }
        ENTITY_LIST edges;
        zm_get_edges_of_entity(face, edges);
        bool all_free = true;
        for (int k = 0; k < edges.count() && all_free; ++k) {
            // The loop stops at the first shared edge; a null entry counts as free.
            all_free = edges[k] == nullptr || zm_is_edge_shared(static_cast<EDGE*>(edges[k])) == 0;
        }
        int result = 0;
        // The order of the tests matters: the kernel's check runs only for faces whose edges are
        // all free. A loop is turned only when the call itself fails and result is still 0.
        if (!all_free || api_check_face_loops(face, &result).ok() || result != 0) {
            continue;
        }
        // The coedges are collected before any link changes, because the loop could not be
        // followed reliably while its links are being swapped.
        ENTITY_LIST coedges;
        get_coedges(face->loop(), coedges);
        for (int k = 0; k < coedges.count(); ++k) {
            auto* c = static_cast<COEDGE*>(coedges[k]);
            // Kept aside because the following line overwrites it. For a run a, b, c the coedge b
            // ends with c as previous and a as next, and its sense flips so that it still runs
            // along the loop's new direction.
            COEDGE* next = c->next();
            c->set_next(c->previous());
            c->set_previous(next);
            c->set_sense(reversed(c->sense()));
        }
    }
}

}  // namespace

void ATTRIB_ZM_AGGR_STITCH::calculate() {
    backup();
    // These three steps run even when stitching is off. Topology may have changed since analyze,
    // so newly free edges gain an attribute, shared ones lose theirs, and the caches are emptied
    // before the driver reads them.
    attach_attribs_to_edges();
    detach_redundant_attribs();
    reset_cache();
    auto* body = static_cast<BODY*>(owner());
    if (do_stitch_ != 0 && body != nullptr) {
        set_heal_status(MODULE_HEAL_CALCULATE_RUNNING);
        options_.stitch = do_stitch_;
        options_.min_tol = min_tol_;
        options_.max_tol = max_tol_;
        // With max_tol_ at 0.01 this gives 0.1. Below 2130000 fix refuses pairs whose gap goes
        // beyond this value.
        options_.repair_tol = 10.0 * max_tol_;
        // The two roles are exchanged here: for the same 0.01 the driver searches up to 0.1 while
        // repair_tol is 0.01. The member max_tol_ keeps its value.
        if (version_below(bv::v2130000) && anal_results_.user_max == 1) {
            options_.repair_tol = max_tol_;
            options_.max_tol = 10.0 * max_tol_;
        }
        if (version_below(bv::v2140000)) {
            reverse_refused_first_loops(body);
        }
        // Has to be taken before the unzip below, which can spread the faces of one shell over
        // several.
        const qstd::qor_vector<ENTITY_LIST> shell_faces = faces_by_shell(body);
        ENTITY_LIST bodies;
        // True only while the lumps are outside the body. It lives outside the lambda so that the
        // recovery after a trapped error can read it.
        bool split = false;
        const outcome trapped = error_trap([&] {
            const int unzipped =
                version_below(bv::v2160000) ? 0 : zm_unzip_nonmanifold_vertices(body);
            zm_split_lumps_into_bodies(body, bodies);
            split = true;
            // A zero answer from the driver becomes the unstitched flag; the lumps go back into
            // the body whichever way it turns out.
            unstitched_ = ntq_stitch_body_list(bodies, &stitch_results_, &options_) == 0 ? 1 : 0;
            zm_merge_bodies(bodies, body);
            // Cleared as soon as the lumps are back, so that an error in the shell merging below
            // does not make the recovery merge the bodies a second time.
            split = false;
            // Waits until the lumps are in one body again, since pieces of one shell may have been
            // sent to different bodies.
            if (unzipped == 1) {
                merge_unzipped_shells_again(shell_faces);
            }
        });
        // A stitch that failed part of the way must not lose the lumps it
        // took out of the body: they go back before the emptied bodies are
        // deleted, and nothing is merged later.
        if (!trapped.ok()) {
            // The error goes no further than this flag: calculate returns normally and the phase
            // is still reported as done.
            unstitched_ = 1;
            if (split) {
                zm_merge_bodies(bodies, body);
            }
        }
        ntq_delete_entity_list(bodies);
    }
    // Drops attributes whose edges are shared by now. Those of unshared edges stay, because fix
    // reads the recorded partners from them.
    detach_redundant_attribs();
    set_heal_status(MODULE_HEAL_PHASE_DONE);
}

// Only the saved flag is saved: the tolerances, records and flags of a
// restored aggregate are the defaults.
void ATTRIB_ZM_AGGR_STITCH::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_AGGR_STITCH_LEVEL);
    ATTRIB_ZM_AGGR_STITCH_BASE::save_common(out);
    zm_write_saved_flag(out, saved_flag_);
}

void ATTRIB_ZM_AGGR_STITCH::restore_common(entity_reader& in) {
    // Mirrors save_common step by step: own level, base data, then the flag. A field added to one
    // must be added to the other at the same place.
    in.read_id_level(save_name, ATTRIB_ZM_AGGR_STITCH_LEVEL);
    ATTRIB_ZM_AGGR_STITCH_BASE::restore_common(in);
    saved_flag_ = zm_read_saved_flag(in);
}

ATTRIB_ZM_AGGR_STITCH* find_aggr_stitch(const BODY* body) {
    return body == nullptr ? nullptr
                           : static_cast<ATTRIB_ZM_AGGR_STITCH*>(
                                 find_leaf_attrib(body, ATTRIB_ZM_AGGR_STITCH_TYPE));
}

void ATTRIB_ZM_AGGR_STITCH::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                        int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_AGGR_STITCH_BASE::copy_common(list, from, map, flags, reason);
    // The cast is unchecked, so from has to be an aggregate of this class. Unlike a save, a copy
    // carries over all the members; a new one left out here would keep its default in the copy.
    const auto* source = static_cast<const ATTRIB_ZM_AGGR_STITCH*>(from);
    do_stitch_ = source->do_stitch_;
    min_tol_ = source->min_tol_;
    max_tol_ = source->max_tol_;
    stitch_performed_ = source->stitch_performed_;
    anal_results_ = source->anal_results_;
    stitch_results_ = source->stitch_results_;
    options_ = source->options_;
    unstitched_ = source->unstitched_;
    saved_flag_ = source->saved_flag_;
}
