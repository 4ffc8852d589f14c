/*
 * Removes short edges by collapsing each one into its start vertex. The API forms pick the edges
 * and share one loop that measures them and calls the kill routine. That routine takes the edge's
 * coedges out of their rings, drops the edge, merges the end vertex into the start vertex and then
 * repairs the survivor's links. The neighbouring edges must be collected before anything is
 * unlinked, because the merge and the repair both work from that list.
 */
#include "platform/toputil/degenerate_edges.hpp"

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/geometry_samples.hpp"
#include "platform/toputil/vertex_merge.hpp"

// In a ring of two, previous and next are the same coedge, which ends up linked to itself;
// unlinking that one later takes the alone path and hands back the emptied loop.
LOOP* unlink_coedge_from_ring(COEDGE* c) {
    COEDGE* prev = c->previous();
    COEDGE* next = c->next();
    const bool alone = next == nullptr || next == c || prev == c;
    LOOP* loop = c->loop();
    if (!alone) {
        if (prev != nullptr) {
            prev->set_next(next);
        }
        next->set_previous(prev);
    } else if (prev != nullptr && prev != c) {
        prev->set_next(nullptr);
    }
    // A loop that started at this coedge needs another start, or it would point at a coedge
    // outside its ring.
    if (loop != nullptr && loop->start() == c) {
        loop->set_start(alone ? nullptr : next);
    }
    if (WIRE* w = c->wire(); w != nullptr && w->coedge() == c) {
        w->set_coedge(alone ? nullptr : (next != nullptr ? next : prev));
    }
    c->set_next(nullptr);
    c->set_previous(nullptr);
    return alone ? loop : nullptr;
}

void kill_degen_edge_vertex(COEDGE* coedge) {
    check_entity_usable(coedge, "kill_degen_edge_vertex");
    EDGE* edge = coedge->edge();
    check_entity_usable(edge, "kill_degen_edge_vertex");
    VERTEX* keep = edge->start();
    VERTEX* drop = edge->end();

    // The edges at both ends, found before the links change.
    ENTITY_LIST neighbours;
    edges_ending_at_vertex(keep, neighbours);
    edges_ending_at_vertex(drop, neighbours);
    neighbours.remove(edge);

    ENTITY_LIST coedges;
    // Listed up front because the loops below unlink the coedges and then lose them.
    coedges_of_edge(edge, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        if (LOOP* emptied = unlink_coedge_from_ring(c)) {
            link_out_loop(emptied);
            emptied->lose();
        }
    }
    for (VERTEX* v : {keep, drop}) {
        if (v != nullptr) {
            v->delete_edge(edge);
        }
    }
    for (int i = 0; i < coedges.count(); ++i) {
        coedges[i]->lose();
    }
    edge->set_coedge(nullptr);
    edge->lose();

    // A closed edge has the same vertex at both ends, so there is nothing to merge.
    if (keep != nullptr && drop != nullptr && keep != drop) {
        merge_vertex_into(keep, drop, &neighbours);
    }
    // The removed edge may have carried the only link to its group, so the links are rebuilt from
    // the saved neighbours.
    if (keep != nullptr) {
        fix_vertex_edge_links(keep, &neighbours);
    }
}

namespace {

int remove_short_edges(const ENTITY_LIST& edges, double tol_arg) {
    const double tol = resolve_tolerance(tol_arg);
    int removed = 0;
    for (int i = 0; i < edges.count(); ++i) {
        ENTITY* e = edges[i];
        // An edge listed twice is already lost when its second entry comes up, so it is neither
        // killed nor counted again.
        if (!is_EDGE(e) || e->is_lost()) {
            continue;
        }
        auto* edge = static_cast<EDGE*>(e);
        // Length is measured when the edge is reached, so earlier merges can alter the chord of an
        // edge without a curve. The comparison is strict: an edge exactly tol long stays.
        if (edge->coedge() != nullptr && edge_length(edge) < tol) {
            kill_degen_edge_vertex(edge->coedge());
            ++removed;
        }
    }
    return removed;
}

}  // namespace

outcome api_remove_degenerate_edges(ENTITY_LIST& edges, int& count, double tol, double) {
    // The number removed is added to count, so the caller must set a starting value.
    return api_frame(bb_type::api, [&] { count += remove_short_edges(edges, tol); });
}

outcome api_remove_degenerate_edges(ENTITY* entity, int& count, double tol, double) {
    return api_frame(bb_type::api, [&] {
        check_entity_usable(entity, "api_remove_degenerate_edges");
        ENTITY_LIST edges;
        get_edges(entity, edges);
        count += remove_short_edges(edges, tol);
    });
}

outcome api_remove_degenerate_edges(ENTITY* entity, double tol, double tol2) {
    int count = 0;
    return api_remove_degenerate_edges(entity, count, tol, tol2);
}
