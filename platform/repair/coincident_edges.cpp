/*
 * Merges edges that join the same two vertices and follow the same path. heal_coincident_edges
 * groups the gathered edges by their ends, compares each pair in a group by sampled points, and
 * lets merge_edge_into move the coedges, attributes and tolerance of one edge to the other. The
 * dropped edge is lost at once but stays in its group, so later pairs have to test for it.
 */
#include <algorithm>
#include <map>
#include <utility>

#include "platform/kernel/attrib.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/geometry_samples.hpp"

namespace {

constexpr int coincidence_samples = 8;

bool has_curve(const EDGE* e) {
    return e->geometry() != nullptr && e->geometry()->has_equation() && !e->param_range().empty();
}

// Every sample of `from` lies within tol of the edge `onto`.
bool lies_on(const EDGE* from, const EDGE* onto, double tol) {
    for (double t : edge_sample_params(from, coincidence_samples)) {
        if (distance_to_edge(onto, edge_param_pos(from, t)) > tol) {
            return false;
        }
    }
    return true;
}

// Both directions are needed: each sample of a short edge can lie on a longer one that runs on far
// beyond it.
bool coincide(const EDGE* a, const EDGE* b, double tol) {
    return has_curve(a) && has_curve(b) && lies_on(a, b, tol) && lies_on(b, a, tol);
}

// Whether the two edges run the same way between their vertices.
bool same_direction(const EDGE* keep, const EDGE* drop) {
    // Edges compared here share their two vertices, so equal starts settle it. A closed edge has
    // one vertex for both ends, so the tangents at the start decide instead.
    if (!keep->closed()) {
        return keep->start() == drop->start();
    }
    return QOR::dot(edge_param_dir(keep, keep->start_param()),
                    edge_param_dir(drop, drop->start_param())) > 0.0;
}

// Moving a coedge discards its geometry, so one coedge whose geometry must stay keeps the whole
// edge from being dropped.
bool movable(EDGE* edge) {
    ENTITY_LIST coedges;
    coedges_of_edge(edge, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        const auto* c = static_cast<COEDGE*>(coedges[i]);
        if (coedge_has_own_geometry(c) && !pcurve_can_be_dropped(c)) {
            return false;
        }
    }
    return true;
}

// The dropped edge's coedges move onto the kept edge, in one partner ring
// with its own; their senses flip where the edges run opposite ways.
void move_coedges(EDGE* keep, EDGE* drop) {
    ENTITY_LIST ring;
    coedges_of_edge(keep, ring);
    ENTITY_LIST moved;
    coedges_of_edge(drop, moved);
    const bool flip = !same_direction(keep, drop);
    for (int i = 0; i < moved.count(); ++i) {
        auto* c = static_cast<COEDGE*>(moved[i]);
        // Its pcurve followed the other edge's parameters.
        if (c->geometry() != nullptr) {
            c->set_geometry(nullptr);
        }
        c->set_edge(keep);
        if (flip) {
            c->set_sense(reversed(c->sense()));
        }
        ring.add(c);
    }
    // Closes the ring by wrapping the index: k1, k2 and the moved d1, d2 become k1 to k2 to d1 to
    // d2 and back to k1.
    for (int i = 0; i < ring.count(); ++i) {
        auto* c = static_cast<COEDGE*>(ring[i]);
        c->set_partner(static_cast<COEDGE*>(ring[(i + 1) % ring.count()]));
    }
    if (keep->coedge() == nullptr) {
        keep->set_coedge(static_cast<COEDGE*>(ring.first()));
    }
}

void merge_edge_into(EDGE* keep, EDGE* drop) {
    // Collected before the coedges move, while the links still show which edges end here; drop is
    // taken out so that no vertex is linked to it again.
    ENTITY_LIST at_ends;
    edges_ending_at_vertex(keep->start(), at_ends);
    edges_ending_at_vertex(keep->end(), at_ends);
    at_ends.remove(drop);
    move_coedges(keep, drop);
    if (is_TEDGE(keep) && is_TEDGE(drop)) {
        auto* kept = static_cast<TEDGE*>(keep);
        kept->set_tolerance(
            std::max(kept->get_tolerance(), static_cast<TEDGE*>(drop)->get_tolerance()));
    }
    merge_attrib(keep, drop);
    drop->set_coedge(nullptr);
    for (VERTEX* v : {keep->start(), keep->end()}) {
        v->delete_edge(drop);
        fix_vertex_edge_links(v, &at_ends);
    }
    drop->lose();
    keep->set_bound(nullptr);
}

// The survivor of two coincident edges: a tolerant edge over an exact one,
// since its tolerance covers the other's coedges too.
std::pair<EDGE*, EDGE*> keep_and_drop(EDGE* a, EDGE* b) {
    return is_TEDGE(b) && !is_TEDGE(a) ? std::make_pair(b, a) : std::make_pair(a, b);
}

}  // namespace

int heal_coincident_edges(ENTITY* entity, double tol, int, int, double) {
    if (entity == nullptr || entity->is_lost()) {
        return 0;
    }
    const double limit = resolve_tolerance(tol);
    ENTITY_LIST edges;
    get_edges(entity, edges);
    // Edges between the same two vertices, in gathering order.
    std::map<std::pair<const VERTEX*, const VERTEX*>, ENTITY_LIST> by_ends;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e->start() != nullptr && e->end() != nullptr) {
            // Ordering the two addresses puts an edge from A to B and one from B to A under the
            // same key.
            by_ends[std::minmax<const VERTEX*>(e->start(), e->end())].add(e);
        }
    }
    int merged = 0;
    for (auto& [ends, group] : by_ends) {
        for (int i = 0; i < group.count(); ++i) {
            for (int j = i + 1; j < group.count(); ++j) {
                auto* a = static_cast<EDGE*>(group[i]);
                auto* b = static_cast<EDGE*>(group[j]);
                // Of three coincident edges a, b and c, a takes in b, then c, and the pair b, c is
                // skipped. If b survives instead, a is lost and c is still compared with b.
                if (a->is_lost() || b->is_lost()) {
                    continue;
                }
                // The loosest tolerance governs: a limit of 0.001 with edge tolerances of 0 and
                // 0.004 compares within 0.004.
                if (!coincide(a, b, std::max({limit, edge_tolerance(a), edge_tolerance(b)}))) {
                    continue;
                }
                const auto [keep, drop] = keep_and_drop(a, b);
                if (movable(drop)) {
                    merge_edge_into(keep, drop);
                    ++merged;
                }
            }
        }
    }
    return merged;
}
