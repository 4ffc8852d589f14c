// The stitch between two bodies: their free vertices matched, the free
// edges between matched vertices paired, and each recorded pair merging the
// second body's containers into the first's.
#include <algorithm>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/range_tree.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "heal/veviruza/stitch/stch_body_impl.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/stitch/stchutl2.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/construct/body_conversion.hpp"
#include "platform/euler/flatten.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"

using namespace stch_body_detail;

namespace {

// The candidates of the nearest-vertex and nearest-edge searches on large
// lists. Those searches take every entity of their list in order and keep
// the first best one, and an entity whose box lies beyond the query's reach
// can never be it: running them over the entities whose boxes meet the
// reach, in list order, gives the same answer without comparing every
// vertex of one body with every vertex and edge of the other. Short lists
// are searched whole.
class candidate_index {
  public:
    explicit candidate_index(const ENTITY_LIST& list) : list_(list) {}

    // Decides, on the list as it is now, whether it is searched through the
    // index; entities added to the list later must be added here too.
    void start() { indexed_ = list_.count() > whole_search_limit; }
    bool indexed() const { return indexed_; }
    // Records an entity of the list with the box it can answer within.
    void add(ENTITY* entity, const QOR::box& box) {
        if (indexed_) {
            tree_.insert(box, entity);
        }
    }
    // The entities whose boxes meet `reach`, in list order: the list itself
    // when it is short, else `found`.
    const ENTITY_LIST& meeting(const QOR::box& reach, ENTITY_LIST& found) const {
        if (!indexed()) {
            return list_;
        }
        collector hits(reach, list_);
        tree_.query(hits);
        std::sort(hits.indices.begin(), hits.indices.end());
        found.clear();
        for (const int i : hits.indices) {
            found.add(list_[i]);
        }
        return found;
    }

  private:
    static constexpr int whole_search_limit = 64;

    class collector : public TraverserContextBase<ENTITY*> {
      public:
        collector(const QOR::box& reach, const ENTITY_LIST& list) : reach_(reach), list_(list) {}
        bool enclosed(const QOR::box& node_box) override { return reach_ >> node_box; }
        bool overlaps(const QOR::box& node_box) override { return reach_.overlaps(node_box); }
        bool overlaps_again(const QOR::box& node_box) override { return overlaps(node_box); }
        int visit_entry(const QOR::box&, ENTITY* payload) override {
            indices.push_back(list_.lookup(payload));
            return 1;
        }
        int visit_node(const i_range_tree_node<ENTITY*>&) override { return 1; }

        qstd::qor_vector<int> indices;

      private:
        QOR::box reach_;
        const ENTITY_LIST& list_;
    };

    const ENTITY_LIST& list_;
    i_range_tree<ENTITY*> tree_;
    bool indexed_ = false;
};

// The box of every point the vertex stands for.
QOR::box positions_box(VERTEX* v) {
    QOR::box b;
    for (const QOR::position& p : zm_get_vertex_positions(v)) {
        b |= QOR::box(p);
    }
    return b;
}

// A vertex within x of another by any of their points (or tying with the
// best within resabs) has its positions' box within this reach of theirs.
QOR::box vertex_reach(VERTEX* v, double x) {
    return positions_box(v).widened(x + 2.0 * QOR::get_resabs());
}

// The nearest-edge search looks only at edges whose boxes meet the vertex's
// box (by either form of it) within resabs.
QOR::box edge_reach(VERTEX* v, double x) {
    const QOR::box either =
        zm_make_point_box(zm_get_vertex_position(v), x) | zm_get_vertex_box(v, x);
    return either.widened(2.0 * QOR::get_resabs());
}

QOR::box searched_edge_box(EDGE* edge, double x, boxCache& cache) {
    return version_below(bv::v2140000) ? zm_get_edge_box(edge, x) : cache.get_edge_box(edge, x);
}

// The free vertices and edges of one body in the other's box, each list
// with its candidate index.
struct free_side {
    ENTITY_LIST vertices;
    ENTITY_LIST edges;
    candidate_index vertex_index{vertices};
    candidate_index edge_index{edges};

    void index(double x, boxCache& cache) {
        vertex_index.start();
        edge_index.start();
        for (int i = 0; vertex_index.indexed() && i < vertices.count(); ++i) {
            auto* v = static_cast<VERTEX*>(vertices[i]);
            vertex_index.add(v, positions_box(v));
        }
        for (int i = 0; i < edges.count(); ++i) {
            add_edge(static_cast<EDGE*>(edges[i]), x, cache);
        }
    }
    void add_edge(EDGE* edge, double x, boxCache& cache) {
        if (edge_index.indexed()) {
            edge_index.add(edge, searched_edge_box(edge, x, cache));
        }
    }
};

// The vertex the nearest-edge query answers for v: an end of the nearest
// edge, or null when there is none or the query made a new vertex at a
// foot (which is lost again).
VERTEX* nearest_edge_end(VERTEX* v, const free_side& other, double x,
                         const ntq_stitch_options* options, boxCache& cache) {
    ENTITY_LIST near;
    const ENTITY_LIST& edges = other.edge_index.meeting(edge_reach(v, x), near);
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

VERTEX* closest_vertex(VERTEX* v, const free_side& other, double x) {
    ENTITY_LIST near;
    const ENTITY_LIST& vertices = other.vertex_index.meeting(vertex_reach(v, x), near);
    VERTEX* w = nullptr;
    return get_closest_vertex_from_list(v, vertices, w, x, 0) != 0 ? w : nullptr;
}

bool is_matched(VERTEX* v, const ENTITY_LIST& side) {
    return zm_lookup_vertex_in_list(v, side) >= 0;
}

// The free vertices of the two sides that are each other's closest, and
// whose nearest free edges on the other side end at each other.
void match_mutually_closest(const free_side& a, const free_side& b, ENTITY_LIST& VA,
                            ENTITY_LIST& VB, double x, const ntq_stitch_options* options,
                            boxCache& cache) {
    for (int i = 0; i < a.vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(a.vertices[i]);
        VERTEX* w = closest_vertex(v, b, x);
        VERTEX* r = w == nullptr ? nullptr : closest_vertex(w, a, x);
        if (r == nullptr || zm_are_vertices_same(r, v) == 0 || is_matched(v, VA) ||
            is_matched(w, VB)) {
            continue;
        }
        VERTEX* gv = nearest_edge_end(v, b, x, options, cache);
        VERTEX* hw = nearest_edge_end(w, a, x, options, cache);
        if (gv != nullptr && hw != nullptr && zm_are_vertices_same(gv, w) != 0 &&
            zm_are_vertices_same(hw, v) != 0) {
            VA.add(v);
            VB.add(w);
        }
    }
}

// Each vertex of `own` not yet matched splits the nearest free edge of
// `other` at its foot and is matched with the new vertex there; the
// vertices are a's (matched into VA) when `of_a`, else b's.
void split_at_feet(const free_side& own, free_side& other, bool of_a, ENTITY_LIST& VA,
                   ENTITY_LIST& VB, double x, const ntq_stitch_options* options, boxCache& cache,
                   ntq_stitch_results* results, ENTITY_LIST& split_vertices) {
    const ENTITY_LIST& matched = of_a ? VA : VB;
    const foot_split_rules rules{of_a ? VB : VA, true, of_a || !version_below(bv::v2140000)};
    for (int i = 0; i < own.vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(own.vertices[i]);
        if (is_matched(v, matched)) {
            continue;
        }
        ENTITY_LIST near;
        const ENTITY_LIST& candidates = other.edge_index.meeting(edge_reach(v, x), near);
        EDGE* piece = nullptr;
        VERTEX* foot = split_nearest_edge_at_foot(v, candidates, other.edges, rules, x, options,
                                                  cache, results, split_vertices, piece);
        if (foot == nullptr) {
            continue;
        }
        other.add_edge(piece, x, cache);
        VA.add(of_a ? v : foot);
        VB.add(of_a ? foot : v);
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
    free_side on_a;  // free vertices and edges of a in b's box
    free_side on_b;  // and of b in a's box
    zm_collect_free_edges_in_box(a, cache, b_box, on_a.vertices, on_a.edges, x);
    zm_collect_free_edges_in_box(b, cache, a_box, on_b.vertices, on_b.edges, x);
    on_a.index(x, cache);
    on_b.index(x, cache);
    match_mutually_closest(on_a, on_b, VA, VB, x, options, cache);
    split_at_feet(on_a, on_b, true, VA, VB, x, options, cache, results, split_vertices);
    split_at_feet(on_b, on_a, false, VA, VB, x, options, cache, results, split_vertices);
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
