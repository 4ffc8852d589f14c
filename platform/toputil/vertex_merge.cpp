/*
 * Finds vertices that lie closer together than a tolerance and folds each cluster into one of
 * them. cluster_survivors only reads positions and names a survivor for each index; the merging
 * loop then calls merge_vertex_into for each vertex that is not its own survivor. Because the
 * survivors are settled before the first merge, the loop never merges into a vertex that it has
 * already dropped.
 */
#include "platform/toputil/vertex_merge.hpp"

#include <algorithm>
#include <vector>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/geometry_samples.hpp"
#include "platform/toputil/split_track_list.hpp"

void merge_vertex_into(VERTEX* keep, VERTEX* drop, const ENTITY_LIST* known) {
    if (keep == nullptr || drop == nullptr || keep == drop) {
        return;
    }
    ENTITY_LIST moved;
    edges_ending_at_vertex(drop, moved, known);
    for (int i = 0; i < moved.count(); ++i) {
        auto* e = static_cast<EDGE*>(moved[i]);
        // The two ends are tested apart, since a closed edge has drop at both. An edge that ran
        // between keep and drop is not removed; it then starts and ends at keep.
        if (e->start() == drop) {
            e->set_start(keep);
        }
        if (e->end() == drop) {
            e->set_end(keep);
        }
    }
    merge_attrib(keep, drop);
    drop->set_edge(nullptr);
    drop->lose();
    ENTITY_LIST at_keep;
    // The moved edges are handed over as candidates because keep's own links may not lead to them
    // yet; without them their groups could be missed when the links are rebuilt.
    edges_ending_at_vertex(keep, at_keep, &moved);
    if (known != nullptr) {
        edges_ending_at_vertex(keep, at_keep, known);
    }
    fix_vertex_edge_links(keep, &at_keep);
    reset_boxes(keep);
}

namespace {

double distance_squared(const QOR::position& a, const QOR::position& b) {
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = a.coordinate(i) - b.coordinate(i);
        d2 += d * d;
    }
    return d2;
}

// For each vertex, the index of the vertex of its cluster that survives
// (itself when it survives). Vertices are swept in x order so that only
// neighbours within tol along x are compared.
std::vector<int> cluster_survivors(const std::vector<VERTEX*>& vertices, double tol) {
    const int n = static_cast<int>(vertices.size());
    std::vector<QOR::position> at(static_cast<std::size_t>(n));
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        at[static_cast<std::size_t>(i)] = vertices[static_cast<std::size_t>(i)]->position();
        order[static_cast<std::size_t>(i)] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return at[static_cast<std::size_t>(a)].x() < at[static_cast<std::size_t>(b)].x();
    });
    std::vector<int> root(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        root[static_cast<std::size_t>(i)] = i;
    }
    // The walk ends because a root that differs from its own index is always smaller than it.
    auto find = [&](int i) {
        while (root[static_cast<std::size_t>(i)] != i) {
            i = root[static_cast<std::size_t>(i)];
        }
        return i;
    };
    const double tol2 = tol * tol;
    for (std::size_t a = 0; a < order.size(); ++a) {
        const int i = order[a];
        for (std::size_t b = a + 1; b < order.size(); ++b) {
            const int j = order[b];
            // In x order the later vertices lie at least as far off, so none of them can be within
            // tol. With tol 0.01 and x values 0, 0.004 and 0.02, the first is compared with the
            // second and its sweep stops at the third.
            if (at[static_cast<std::size_t>(j)].x() - at[static_cast<std::size_t>(i)].x() >= tol) {
                break;
            }
            if (distance_squared(at[static_cast<std::size_t>(i)], at[static_cast<std::size_t>(j)]) <
                tol2) {
                // Joining is transitive: vertices at 0, 0.008 and 0.016 on a line with tol 0.01
                // become one cluster, though the outer two are 0.016 apart.
                const int ri = find(i);
                const int rj = find(j);
                // The earlier vertex in gathering order is the root.
                root[static_cast<std::size_t>(std::max(ri, rj))] = std::min(ri, rj);
            }
        }
    }
    std::vector<int> survivor(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        survivor[static_cast<std::size_t>(i)] = find(i);
    }
    return survivor;
}

}  // namespace

outcome api_merge_duplicate_vertices(ENTITY* entity, int& count, double tol, double,
                                     split_track_list* tracker, int) {
    return api_frame(bb_type::api, [&] {
        check_entity_usable(entity, "api_merge_duplicate_vertices");
        ENTITY_LIST listed;
        get_vertices(entity, listed);
        std::vector<VERTEX*> vertices;
        for (int i = 0; i < listed.count(); ++i) {
            vertices.push_back(static_cast<VERTEX*>(listed[i]));
        }
        const std::vector<int> survivor = cluster_survivors(vertices, resolve_tolerance(tol));
        int merged = 0;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const auto keep = static_cast<std::size_t>(survivor[i]);
            if (keep == i) {
                continue;
            }
            merge_vertex_into(vertices[keep], vertices[i]);
            ++merged;
            if (tracker != nullptr) {
                // The list skips entities it already holds, so a vertex that absorbs several
                // others is tracked once.
                tracker->add(vertices[keep]);
            }
        }
        count += merged;
    });
}
