/*
 * Repairs the links from vertices to edges and collapses an edge into one of its vertices. The
 * repairs rest on one walk round a vertex, which tells whether two edges belong to one group
 * there. A collapse first tests that no loop or wire would be emptied, then merges the vertices,
 * then relinks the kept one, and only then unlinks and loses the coedges and the edge. The
 * relinking reads loop neighbours, so it has to come before the unlinking.
 */
#include "heal/veviruza/topclean/vertex_edge_links.hpp"

#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/topclean/coedge_chain_impl.hpp"
#include "heal/veviruza/topclean/replace_vertex.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

int zm_is_edge_in_vertex_group(VERTEX* v, EDGE* a, EDGE* b) {
    if (a == nullptr || b == nullptr || a->coedge() == nullptr || b->coedge() == nullptr) {
        return 0;
    }
    COEDGE* target = b->coedge();
    ENTITY_LIST reached;
    // The list is its own work queue: it grows while the loop reads it and holds each coedge once,
    // so the walk ends even when it circles the vertex. When a and b are the same edge, the first
    // pass already answers 1.
    reached.add(a->coedge());
    for (int i = 0; i < reached.count(); ++i) {
        auto* at = static_cast<COEDGE*>(reached[i]);
        if (at == target) {
            return 1;
        }
        reached.add(zm_get_partner_coedge(at));
        if (at->start() == v) {
            reached.add(at->previous());
        }
        if (at->end() == v) {
            reached.add(at->next());
        }
    }
    return 0;
}

namespace {

// One link of v into the edge's group; true when a link was added or
// removed.
bool link_into_group(VERTEX* v, EDGE* edge) {
    ENTITY_LIST reaching;
    for (int i = 0; EDGE* linked = v->edge(i); ++i) {
        if (zm_is_edge_in_vertex_group(v, linked, edge) != 0) {
            reaching.add(linked);
        }
    }
    if (reaching.count() == 0) {
        // The walk answers 0 for an edge without a coedge even when it is linked here, so this
        // test keeps such an edge from being linked twice.
        if (v->edge_linked(edge)) {
            return false;
        }
        v->add_edge(edge);
        return true;
    }
    // The first link in the vertex's order stays: of links to e2, e5 and e7 that all reach the
    // edge, e5 and e7 go and the answer is true. A single reaching link is left as it is.
    for (int i = 1; i < reaching.count(); ++i) {
        v->delete_edge(static_cast<EDGE*>(reaching[i]));
    }
    return reaching.count() > 1;
}

}  // namespace

int zm_link_edge_to_vertices(EDGE* edge) {
    if (edge == nullptr) {
        return 0;
    }
    bool changed = false;
    // On a closed edge both turns handle the same vertex; the second finds the one link left by
    // the first and changes nothing.
    for (VERTEX* v : {edge->start(), edge->end()}) {
        if (v != nullptr && link_into_group(v, edge)) {
            changed = true;
        }
    }
    return changed ? 1 : 0;
}

void zm_fix_vertex_edge_links(ENTITY* entity, int* count) {
    int relinked = 0;
    ENTITY_LIST edges;
    get_entities_of_type(EDGE_TYPE, entity, edges);
    for (int i = 0; i < edges.count(); ++i) {
        relinked += zm_link_edge_to_vertices(static_cast<EDGE*>(edges[i]));
    }
    ENTITY_LIST vertices;
    get_entities_of_type(VERTEX_TYPE, entity, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        // Stale links are collected first and deleted afterwards, so that the scan by position
        // skips none. These removals do not enter the count, which comes from the linking pass
        // alone.
        ENTITY_LIST stale;
        for (int j = 0; EDGE* linked = v->edge(j); ++j) {
            if (linked->is_lost() || (linked->start() != v && linked->end() != v)) {
                stale.add(linked);
            }
        }
        for (int j = 0; j < stale.count(); ++j) {
            v->delete_edge(static_cast<EDGE*>(stale[j]));
        }
    }
    if (count != nullptr) {
        *count = relinked;
    }
}

int zm_drop_vertex_edges_of_group(VERTEX* v, EDGE* e) {
    if (v == nullptr || e == nullptr || e->coedge() == nullptr) {
        return 0;
    }
    int dropped = 0;
    for (int i = 0; EDGE* linked = v->edge(i);) {
        if (zm_is_edge_in_vertex_group(v, e, linked) != 0) {
            v->delete_edge(linked);
            dropped = 1;
            // Deleting changes the positions of the links, so the scan starts over; i moves on
            // only past a link that stays.
            i = 0;
        } else {
            ++i;
        }
    }
    return dropped;
}

int zm_drop_vertex_half_edges_of_group(VERTEX* v, const half_edge& h) {
    if (v == nullptr || h.empty()) {
        return 0;
    }
    // Below 2110000 the plain links are dropped first, by the walk above; otherwise the kernel's
    // grouping alone decides.
    int dropped = version_below(bv::v2110000) ? zm_drop_vertex_edges_of_group(v, h.edge) : 0;
    for (int i = 0;;) {
        const half_edge at = v->get_half_edge(i);
        if (at.empty()) {
            break;
        }
        if (same_edge_group(v, h, at)) {
            v->delete_half_edge(at);
            dropped = 1;
        } else {
            ++i;
        }
    }
    return dropped;
}

// -------- edge collapse --------

namespace {

// Some loop or wire of the edge's coedges holds a coedge of another edge,
// so that it keeps something once the edge's coedges are taken out.
bool every_owner_keeps_a_coedge(EDGE* edge, const ENTITY_LIST& ring) {
    for (int i = 0; i < ring.count(); ++i) {
        const ENTITY_LIST owners_chain =
            heal_internal::linked_coedges(static_cast<COEDGE*>(ring[i]));
        bool keeps = false;
        for (int j = 0; j < owners_chain.count() && !keeps; ++j) {
            keeps = static_cast<COEDGE*>(owners_chain[j])->edge() != edge;
        }
        if (!keeps) {
            return false;
        }
    }
    return true;
}

int edges_around(VERTEX* v) {
    ENTITY_LIST edges;
    zm_get_edges_around_vertex(v, edges);
    return edges.iteration_count();
}

// The edge of a loop neighbour of the coedge that is not the collapsed edge.
EDGE* neighbouring_edge(COEDGE* coedge, EDGE* collapsed) {
    // Next is preferred; previous serves when next lies on the collapsed edge too, as where both
    // its coedges follow each other in one loop.
    for (COEDGE* n : {coedge->next(), coedge->previous()}) {
        if (n != nullptr && n->edge() != collapsed) {
            return n->edge();
        }
    }
    return nullptr;
}

// Joins the coedge's loop neighbours to each other and moves its loop's
// start or its wire's first coedge off it.
void unlink_coedge(COEDGE* coedge) {
    // A coedge linked to itself counts as having no neighbour. In a loop of a and b, taking out a
    // leaves b as its own next and previous; at the end of an open wire the remaining neighbour
    // gets null on that side.
    COEDGE* previous = coedge->previous() == coedge ? nullptr : coedge->previous();
    COEDGE* next = coedge->next() == coedge ? nullptr : coedge->next();
    if (previous != nullptr) {
        previous->set_next(next);
    }
    if (next != nullptr) {
        next->set_previous(previous);
    }
    if (LOOP* loop = coedge->loop(); loop != nullptr && loop->start() == coedge) {
        loop->set_start(next);
    }
    if (WIRE* wire = coedge->wire(); wire != nullptr && wire->coedge() == coedge) {
        wire->set_coedge(next != nullptr ? next : previous);
    }
}

}  // namespace

VERTEX* zm_collapse_edge(EDGE* edge) {
    if (edge == nullptr || edge->start() == nullptr || edge->end() == nullptr) {
        return nullptr;
    }
    ENTITY_LIST ring;
    coedges_of_edge(edge, ring);
    if (!every_owner_keeps_a_coedge(edge, ring)) {
        return nullptr;
    }
    VERTEX* start = edge->start();
    VERTEX* end = edge->end();
    // With 3 edges around start and 5 around end, end is kept and start is replaced.
    VERTEX* kept = edges_around(start) < edges_around(end) ? end : start;
    VERTEX* replaced = kept == start ? end : start;
    if (zm_replace_vertex(replaced, kept, edge) == 0) {
        return nullptr;
    }
    // The edge's two fans at the kept vertex become one group, linked once.
    if (zm_drop_vertex_half_edges_of_group(kept, {edge, kept == end}) != 0 &&
        edge->coedge() != nullptr) {
        kept->add_edge(neighbouring_edge(edge->coedge(), edge));
    }
    for (int i = 0; i < ring.count(); ++i) {
        auto* coedge = static_cast<COEDGE*>(ring[i]);
        unlink_coedge(coedge);
        coedge->lose();
    }
    if (ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(edge);
        a != nullptr && a->partner_edge() != nullptr) {
        a->set_partner_edge(nullptr);
    }
    edge->lose();
    return kept;
}
