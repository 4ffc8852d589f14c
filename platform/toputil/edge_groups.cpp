/*
 * Finds the edges that end at a vertex, sorts them into groups connected through coedge
 * neighbours, and uses the groups to repair links, test for non-manifold vertices and split them.
 * Link repair compares the vertex's half edges with the groups, drops the surplus and adds what is
 * missing. Splitting uses the same groups but moves each one after the first to a new vertex.
 * Groups are computed from edge ends and coedge rings, so those must be in order before any of
 * these operations runs.
 */
#include "platform/toputil/edge_groups.hpp"

#include <unordered_map>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

bool ends_at(const EDGE* e, const VERTEX* v) {
    return e != nullptr && !e->is_lost() && (e->start() == v || e->end() == v);
}

// The second member is true only when the edge touches v with its end alone. A closed edge,
// starting and ending at v, therefore has one form, with false, and link comparisons rely on that.
half_edge half_edge_at(EDGE* e, const VERTEX* v) {
    return {e, e->end() == v && e->start() != v};
}

// A small union-find over list indices.
struct disjoint_sets {
    explicit disjoint_sets(int n) : parent(static_cast<std::size_t>(n)) {
        for (int i = 0; i < n; ++i) {
            parent[static_cast<std::size_t>(i)] = i;
        }
    }
    // Each step points an index at its grandparent, which shortens later searches. With parents
    // 0->1, 1->2, 2->2, find(0) sets 0->2 and answers 2.
    int find(int i) {
        while (parent[static_cast<std::size_t>(i)] != i) {
            int& p = parent[static_cast<std::size_t>(i)];
            p = parent[static_cast<std::size_t>(p)];
            i = p;
        }
        return i;
    }
    void join(int a, int b) { parent[static_cast<std::size_t>(find(a))] = find(b); }
    std::vector<int> parent;
};

}  // namespace

// Adds to `out` without clearing it, so a caller can gather several vertices in one list. A null
// vertex adds nothing.
void edges_ending_at_vertex(VERTEX* v, ENTITY_LIST& out, const ENTITY_LIST* known) {
    if (v == nullptr) {
        return;
    }
    ENTITY_LIST around;
    edges_around_vertex(v, around);
    for (int i = 0; i < around.count(); ++i) {
        // A link may name an edge that no longer ends here, so every edge found is checked against
        // its own start and end.
        if (ends_at(static_cast<EDGE*>(around[i]), v)) {
            out.add(around[i]);
        }
    }
    if (known != nullptr) {
        for (int i = 0; i < known->count(); ++i) {
            ENTITY* e = (*known)[i];
            if (is_EDGE(e) && ends_at(static_cast<EDGE*>(e), v)) {
                out.add(e);
            }
        }
    }
}

// Each edge begins as its own set and is joined with the edge before or after it in a ring at v.
// Two cubes touching at one corner give six edges there and two groups of three. An edge without
// coedges stays a group of its own, and null entries belong to none.
std::vector<ENTITY_LIST> edge_groups_at_vertex(VERTEX* v, const ENTITY_LIST& edges) {
    disjoint_sets sets(edges.count());
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e == nullptr) {
            continue;
        }
        ENTITY_LIST coedges;
        coedges_of_edge(e, coedges);
        for (int j = 0; j < coedges.count(); ++j) {
            auto* c = static_cast<COEDGE*>(coedges[j]);
            // A coedge starting at v meets its previous coedge there, and one ending at v meets
            // its next. Both apply on a closed edge; the neighbour at the far end is ignored.
            COEDGE* neighbours[2] = {c->start() == v ? c->previous() : nullptr,
                                     c->end() == v ? c->next() : nullptr};
            for (COEDGE* n : neighbours) {
                if (n == nullptr || n->edge() == nullptr) {
                    continue;
                }
                // A neighbour whose edge is not in the list joins nothing, so grouping depends on
                // the list being complete around v.
                const int k = edges.lookup(n->edge());
                if (k >= 0) {
                    sets.join(i, k);
                }
            }
        }
    }
    std::vector<ENTITY_LIST> groups;
    std::vector<int> group_of_root(static_cast<std::size_t>(edges.count()), -1);
    for (int i = 0; i < edges.count(); ++i) {
        if (edges[i] == nullptr) {
            continue;
        }
        // Groups are numbered when their root is first met, which puts them in the order of their
        // first edge rather than of the roots.
        int& g = group_of_root[static_cast<std::size_t>(sets.find(i))];
        if (g < 0) {
            g = static_cast<int>(groups.size());
            groups.emplace_back();
        }
        groups[static_cast<std::size_t>(g)].add(edges[i]);
    }
    return groups;
}

// With groups {a,b} and {c} and links to a and b, the link to a stays, b goes as a duplicate, c is
// added, and the answer is 2. A null or lost vertex answers 0.
int fix_vertex_edge_links(VERTEX* v, const ENTITY_LIST* edges) {
    if (v == nullptr || v->is_lost()) {
        return 0;
    }
    ENTITY_LIST at_vertex;
    edges_ending_at_vertex(v, at_vertex, edges);
    const std::vector<ENTITY_LIST> groups = edge_groups_at_vertex(v, at_vertex);

    // Keep the first valid link of each group; every other link goes.
    std::vector<bool> linked(groups.size(), false);
    std::vector<half_edge> doomed;
    for (int i = 0; !v->get_half_edge(i).empty(); ++i) {
        const half_edge h = v->get_half_edge(i);
        bool keep = false;
        // The half edge must also name the right end of its edge; a link with the wrong end is
        // dropped and its group linked afresh.
        if (ends_at(h.edge, v) && h == half_edge_at(h.edge, v)) {
            for (std::size_t g = 0; g < groups.size(); ++g) {
                if (groups[g].contains(h.edge)) {
                    keep = !linked[g];
                    linked[g] = true;
                    break;
                }
            }
        }
        if (!keep) {
            doomed.push_back(h);
        }
    }
    // Removal waits until the scan is over, because the scan walks the links by index.
    for (const half_edge& h : doomed) {
        v->delete_half_edge(h);
    }
    int added = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!linked[g]) {
            v->add_half_edge(half_edge_at(static_cast<EDGE*>(groups[g].first()), v));
            ++added;
        }
    }
    return static_cast<int>(doomed.size()) + added;
}

namespace {

int fix_links_of_entity(ENTITY* entity) {
    check_entity_usable(entity, "api_fix_edge_group");
    ENTITY_LIST edges;
    get_edges(entity, edges);
    // The entity's edges at each vertex, gathered once.
    std::unordered_map<const VERTEX*, ENTITY_LIST> edges_at;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        for (VERTEX* v : {e->start(), e->end()}) {
            if (v != nullptr) {
                edges_at[v].add(e);
            }
        }
    }
    ENTITY_LIST vertices;
    get_vertices(entity, vertices);
    int repairs = 0;
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        // A vertex that no edge of the entity uses gets an empty list here, so its stale links are
        // still examined.
        repairs += fix_vertex_edge_links(v, &edges_at[v]);
    }
    return repairs;
}

}  // namespace

outcome api_fix_edge_group(ENTITY* entity, int& count) {
    return api_frame(bb_type::api, [&] { count += fix_links_of_entity(entity); });
}

outcome fix_edge_group(ENTITY* entity) {
    return api_frame(bb_type::api, [&] { fix_links_of_entity(entity); });
}

bool nonmanifold_edge(EDGE* edge) {
    return edge != nullptr && edge->coedge_count() > 2;
}

bool nonmanifold_vertex(VERTEX* vertex) {
    if (vertex == nullptr) {
        return false;
    }
    ENTITY_LIST edges;
    edges_ending_at_vertex(vertex, edges);
    // Checked before the groups, because an edge with more than two coedges can connect its faces
    // into a single group and would pass the group count.
    for (int i = 0; i < edges.count(); ++i) {
        if (nonmanifold_edge(static_cast<EDGE*>(edges[i]))) {
            return true;
        }
    }
    return edge_groups_at_vertex(vertex, edges).size() > 1;
}

bool is_nonmanifold(VERTEX* vertex) {
    return nonmanifold_vertex(vertex);
}

void unzip_nonmanifold_vertex(VERTEX* vertex, ENTITY_LIST& new_vertices) {
    check_entity_usable(vertex, "unzip_nonmanifold_vertex");
    ENTITY_LIST edges;
    edges_ending_at_vertex(vertex, edges);
    const std::vector<ENTITY_LIST> groups = edge_groups_at_vertex(vertex, edges);
    if (groups.size() < 2) {
        return;
    }
    // The groups share no edges, so moving one leaves the others as computed. The first keeps the
    // old vertex.
    for (std::size_t g = 1; g < groups.size(); ++g) {
        auto* point = new APOINT(vertex->position());
        auto* fresh = new VERTEX(point);
        const ENTITY_LIST& group = groups[g];
        for (int i = 0; i < group.count(); ++i) {
            auto* e = static_cast<EDGE*>(group[i]);
            // The old vertex lets go of the edge while the edge still ends there; then both ends
            // are tested, so a closed edge moves entirely.
            vertex->delete_edge(e);
            if (e->start() == vertex) {
                e->set_start(fresh);
            }
            if (e->end() == vertex) {
                e->set_end(fresh);
            }
        }
        fresh->add_half_edge(half_edge_at(static_cast<EDGE*>(group.first()), fresh));
        split_attrib(vertex, fresh);
        new_vertices.add(fresh);
    }
    // The links left on the old vertex may not match its remaining group, so they are rebuilt from
    // that group's edges.
    fix_vertex_edge_links(vertex, &groups.front());
}
