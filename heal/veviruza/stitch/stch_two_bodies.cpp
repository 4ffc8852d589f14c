// The stitch between two bodies: their free vertices matched, the free
// edges between matched vertices paired, and each recorded pair merging the
// second body's containers into the first's.
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "heal/veviruza/stitch/stch_body_impl.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/stitch/stchutl2.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/versions.hpp"
#include "platform/construct/body_conversion.hpp"
#include "platform/euler/flatten.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"

using namespace stch_body_detail;

namespace {

// The vertex the nearest-edge query answers for v: an end of the nearest
// edge, or null when there is none or the query made a new vertex at a
// foot (which is lost again).
VERTEX* nearest_edge_end(VERTEX* v, const ENTITY_LIST& edges, double x,
                         const ntq_stitch_options* options, boxCache& cache) {
    VERTEX* found = nullptr;
    EDGE* edge = nullptr;
    int made = 0;
    if (get_closest_edge_from_list(v, edges, found, edge, made, x, options, cache) == 0) {
        return nullptr;
    }
    if (made == 1) {
        found->lose();
        return nullptr;
    }
    return found;
}

bool is_matched(VERTEX* v, const ENTITY_LIST& side) {
    return zm_lookup_vertex_in_list(v, side) >= 0;
}

// The free vertices of the two sides that are each other's closest, and
// whose nearest free edges on the other side end at each other.
void match_mutually_closest(const ENTITY_LIST& d, const ENTITY_LIST& e, const ENTITY_LIST& c,
                            const ENTITY_LIST& f, ENTITY_LIST& VA, ENTITY_LIST& VB, double x,
                            const ntq_stitch_options* options, boxCache& cache) {
    for (int i = 0; i < d.count(); ++i) {
        auto* v = static_cast<VERTEX*>(d[i]);
        VERTEX* w = nullptr;
        VERTEX* r = nullptr;
        if (get_closest_vertex_from_list(v, c, w, x, 0) == 0 ||
            get_closest_vertex_from_list(w, d, r, x, 0) == 0 || zm_are_vertices_same(r, v) == 0 ||
            is_matched(v, VA) || is_matched(w, VB)) {
            continue;
        }
        VERTEX* gv = nearest_edge_end(v, f, x, options, cache);
        VERTEX* hw = nearest_edge_end(w, e, x, options, cache);
        if (gv != nullptr && hw != nullptr && zm_are_vertices_same(gv, w) != 0 &&
            zm_are_vertices_same(hw, v) != 0) {
            VA.add(v);
            VB.add(w);
        }
    }
}

// Each vertex of `vertices` not yet matched splits the nearest free edge of
// the other body at its foot and is matched with the new vertex there; the
// vertices are a's (matched into VA) when `of_a`, else b's.
void split_at_feet(const ENTITY_LIST& vertices, ENTITY_LIST& edges, bool of_a, ENTITY_LIST& VA,
                   ENTITY_LIST& VB, double x, const ntq_stitch_options* options, boxCache& cache,
                   ntq_stitch_results* results, ENTITY_LIST& split_vertices) {
    const ENTITY_LIST& own = of_a ? VA : VB;
    const foot_split_rules rules{of_a ? VB : VA, true, of_a || !version_below(bv::v2140000)};
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        if (is_matched(v, own)) {
            continue;
        }
        VERTEX* foot =
            split_nearest_edge_at_foot(v, edges, rules, x, options, cache, results, split_vertices);
        if (foot != nullptr) {
            VA.add(of_a ? v : foot);
            VB.add(of_a ? foot : v);
        }
    }
}

struct containers {
    SHELL* shell = nullptr;
    LUMP* lump = nullptr;
    BODY* body = nullptr;
};

containers containers_of(EDGE* edge) {
    containers found;
    FACE* face = get_face_of_coedge(edge->coedge());
    found.shell = face == nullptr ? nullptr : face->shell();
    found.lump = found.shell == nullptr ? nullptr : found.shell->lump();
    found.body = found.lump == nullptr ? nullptr : found.lump->body();
    return found;
}

// The stored boxes under the body no longer hold after a merge: they are
// cleared, and the body's own is set to what the two bodies spanned.
void reset_bounds(BODY* a, const QOR::box& a_box, const QOR::box& b_box, bool merged) {
    traverse_body(a, [](ENTITY* entity) {
        if (is_BODY(entity)) {
            static_cast<BODY*>(entity)->set_bound(nullptr);
        } else if (is_LUMP(entity)) {
            static_cast<LUMP*>(entity)->set_bound(nullptr);
        } else if (is_SHELL(entity)) {
            static_cast<SHELL*>(entity)->set_bound(nullptr);
        } else if (is_SUBSHELL(entity)) {
            static_cast<SUBSHELL*>(entity)->set_bound(nullptr);
        }
    });
    if (!merged) {
        return;
    }
    const QOR::box spanned = a_box | b_box;
    a->set_bound(&spanned);
}

}  // namespace

void zm_match_vertices_of_two_bodies(BODY* a, BODY* b, ENTITY_LIST& VA, ENTITY_LIST& VB, double x,
                                     const ntq_stitch_options* options, boxCache& cache,
                                     ntq_stitch_results* results, ENTITY_LIST& split_vertices) {
    const QOR::box a_box = zm_get_widened_entity_box(a, x);
    const QOR::box b_box = zm_get_widened_entity_box(b, x);
    if (a_box.empty() || b_box.empty() || !boxes_meet_within_resabs(a_box, b_box)) {
        return;
    }
    ENTITY_LIST d;  // free vertices and edges of a in b's box
    ENTITY_LIST e;
    ENTITY_LIST c;  // free vertices and edges of b in a's box
    ENTITY_LIST f;
    zm_collect_free_edges_in_box(a, cache, b_box, d, e, x);
    zm_collect_free_edges_in_box(b, cache, a_box, c, f, x);
    match_mutually_closest(d, e, c, f, VA, VB, x, options, cache);
    split_at_feet(d, f, true, VA, VB, x, options, cache, results, split_vertices);
    split_at_feet(c, e, false, VA, VB, x, options, cache, results, split_vertices);
}

void zm_pair_and_merge_two_bodies(BODY* a, BODY* b, ENTITY_LIST& EA, ENTITY_LIST& EB, int& count,
                                  ntq_stitch_options* options, ENTITY_LIST& split_vertices) {
    const QOR::box a_box = zm_get_entity_box(a);
    const QOR::box b_box = zm_get_entity_box(b);
    flatten_body(a);
    flatten_body(b);
    count = 0;
    for (int j = 0; j < EA.count(); ++j) {
        auto* ea = static_cast<EDGE*>(EA[j]);
        auto* eb = static_cast<EDGE*>(EB[j]);
        if (zm_is_edge_shared(ea) != 0 || zm_is_edge_shared(eb) != 0) {
            continue;
        }
        const containers first = containers_of(ea);
        const containers second = containers_of(eb);
        ENTITY_LIST no_faces;
        if (zm_stitch_coedge_pair(ea->coedge(), eb->coedge(), 0.0, 0, options, 1, &no_faces,
                                  &split_vertices) != 1) {
            continue;
        }
        zm_merge_body_into(first.body, second.body);
        zm_merge_lumps(first.lump, second.lump);
        zm_merge_shells(first.shell, second.shell);
        ++count;
    }
    reset_bounds(a, a_box, b_box, count > 0);
}

int zm_stitch_two_bodies(BODY* a, BODY* b, double x, ntq_stitch_options* options, boxCache& cache,
                         ntq_stitch_results* results) {
    if (a == nullptr || b == nullptr || a == b) {
        return 0;
    }
    for (BODY* body : {a, b}) {
        if (body->transform() != nullptr) {
            change_body_trans(body, nullptr, 0);
        }
    }
    ENTITY_LIST VA;
    ENTITY_LIST VB;
    ENTITY_LIST split_vertices;
    zm_match_vertices_of_two_bodies(a, b, VA, VB, x, options, cache, results, split_vertices);
    ENTITY_LIST EA;
    ENTITY_LIST EB;
    zm_pair_free_edges_of_matched_vertices(VA, VB, EA, EB, options);
    int merged = 0;
    if (EA.count() > 0) {
        int count = 0;
        zm_pair_and_merge_two_bodies(a, b, EA, EB, count, options, split_vertices);
        if (count == 0) {
            // The free edges may only match with b turned inside out.
            api_reverse_body(b);
            zm_pair_and_merge_two_bodies(a, b, EA, EB, count, options, split_vertices);
            if (count == 0) {
                api_reverse_body(b);
            }
        }
        if (results != nullptr) {
            results->pairs_between_bodies += count;
        }
        merged = count > 0 ? 1 : 0;
    }
    rejoin_unused_splits(split_vertices, cache);
    return merged;
}
