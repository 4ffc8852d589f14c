#include "heal/veviruza/stitch/stchutl2.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/versions.hpp"
#include "platform/euler/flatten.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// -------- merging containers --------

namespace {

// Links the chain that starts at `moved` in front of `front`, every member
// getting `owner` through `set_owner`; answers the chain's new first member.
template <class Child, class Owner>
Child* chain_in_front(Child* moved, Child* front, Owner* owner, void (Child::*set_owner)(Owner*)) {
    Child* last = nullptr;
    for (Child* c = moved; c != nullptr; c = c->next()) {
        (c->*set_owner)(owner);
        last = c;
    }
    last->set_next(front);
    return moved;
}

// Takes `child` out of the chain that `owner` starts through `first`.
template <class Child, class Owner>
void unlink_from_chain(Owner* owner, Child* child, Child* (Owner::*first)() const,
                       void (Owner::*set_first)(Child*)) {
    if ((owner->*first)() == child) {
        (owner->*set_first)(child->next());
    } else {
        for (Child* c = (owner->*first)(); c != nullptr; c = c->next()) {
            if (c->next() == child) {
                c->set_next(child->next());
                break;
            }
        }
    }
    child->set_next(nullptr);
}

// A container that gained content no longer fits its cached box, nor do
// those above it.
void forget_boxes_from(LUMP* lump) {
    if (lump == nullptr) {
        return;
    }
    lump->set_bound(nullptr);
    if (BODY* body = lump->body()) {
        body->set_bound(nullptr);
    }
}

void forget_boxes_from(SHELL* shell) {
    shell->set_bound(nullptr);
    forget_boxes_from(shell->lump());
}

}  // namespace

void zm_merge_body_into(BODY* b, BODY* b2) {
    if (b == nullptr || b2 == nullptr || b == b2) {
        return;
    }
    merge_attrib(b, b2);
    if (LUMP* lumps = b2->lump()) {
        b->set_lump(chain_in_front(lumps, b->lump(), b, &LUMP::set_body));
        b2->set_lump(nullptr);
    }
    // Wires hang under the body itself: left on b2 they would go with it.
    if (WIRE* wires = b2->wire()) {
        b->set_wire(chain_in_front(wires, b->wire(), b, &WIRE::set_body));
        b2->set_wire(nullptr);
    }
    b->set_bound(nullptr);
    b2->lose();
}

void zm_remove_lump_from_body(LUMP* lump) {
    BODY* body = lump == nullptr ? nullptr : lump->body();
    if (body == nullptr) {
        return;
    }
    unlink_from_chain(body, lump, &BODY::lump, &BODY::set_lump);
    lump->set_body(nullptr);
    body->set_bound(nullptr);
    if (body->lump() == nullptr && body->wire() == nullptr) {
        body->lose();
    }
}

void zm_merge_lumps(LUMP* l, LUMP* l2) {
    if (l == nullptr || l2 == nullptr || l == l2) {
        return;
    }
    merge_attrib(l, l2);
    if (SHELL* shells = l2->shell()) {
        l->set_shell(chain_in_front(shells, l->shell(), l, &SHELL::set_lump));
        l2->set_shell(nullptr);
    }
    forget_boxes_from(l);
    zm_remove_lump_from_body(l2);
    l2->lose();
}

void zm_merge_shells(SHELL* s, SHELL* s2) {
    if (s == nullptr || s2 == nullptr || s == s2) {
        return;
    }
    merge_attrib(s, s2);
    // Afterwards every face of s2 hangs directly under it. The kernel's
    // shells hold no wires of their own, so faces are all there is to move.
    flatten_shell(s2);
    if (FACE* faces = s2->face()) {
        s->set_face(chain_in_front(faces, s->face(), s, &FACE::set_shell));
        s2->set_face(nullptr);
    }
    forget_boxes_from(s);
    if (LUMP* lump = s2->lump()) {
        unlink_from_chain(lump, s2, &LUMP::shell, &LUMP::set_shell);
        s2->set_lump(nullptr);
        if (lump->shell() == nullptr) {
            zm_remove_lump_from_body(lump);
            lump->lose();
        }
    }
    s2->lose();
}

// -------- face groups --------

void zm_get_face_group(FACE* face, ENTITY_LIST& group) {
    if (face == nullptr) {
        return;
    }
    group.add(face);
    // Each edge is queued once, so the queue is also the record of the
    // edges handled.
    ENTITY_LIST queue;
    zm_get_edges_of_entity(face, queue);
    for (int i = 0; i < queue.count(); ++i) {
        auto* edge = static_cast<EDGE*>(queue[i]);
        if (edge == nullptr || zm_is_edge_shared(edge) == 0) {
            continue;
        }
        ENTITY_LIST across;
        zm_get_faces_around_edge(edge, across);
        across.add(get_face_of_coedge(zm_get_partner_coedge(edge->coedge())));
        for (int j = 0; j < across.count(); ++j) {
            if (across[j] != nullptr && !group.contains(across[j])) {
                group.add(across[j]);
                zm_get_edges_of_entity(across[j], queue);
            }
        }
    }
}

namespace {

bool has_free_edge_with_curve(const ENTITY_LIST& faces) {
    for (int i = 0; i < faces.count(); ++i) {
        ENTITY_LIST edges;
        zm_get_edges_of_entity(faces[i], edges);
        for (int j = 0; j < edges.count(); ++j) {
            auto* edge = static_cast<EDGE*>(edges[j]);
            if (zm_get_edge_geometry(edge) != nullptr && zm_is_edge_shared(edge) == 0) {
                return true;
            }
        }
    }
    return false;
}

bool has_edges(FACE* face) {
    ENTITY_LIST edges;
    zm_get_edges_of_entity(face, edges);
    return edges.iteration_count() > 0;
}

}  // namespace

void zm_count_face_groups(ENTITY* entity, zm_face_group_counts* counts) {
    if (counts == nullptr) {
        return;
    }
    *counts = zm_face_group_counts{};
    ENTITY_LIST faces;
    get_entities_of_type(FACE_TYPE, entity, faces);
    ENTITY_LIST grouped;
    for (int i = 0; i < faces.count(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        if (face == nullptr || grouped.contains(face)) {
            continue;
        }
        ENTITY_LIST group;
        zm_get_face_group(face, group);
        grouped.add(group);
        if (group.iteration_count() == 1) {
            ++(has_edges(face) ? counts->free_faces : counts->solid_lumps);
        } else {
            ++(has_free_edge_with_curve(group) ? counts->sheet_lumps : counts->solid_lumps);
        }
    }
}

// -------- free-edge loops --------

namespace {

// The free edge that the walk back from the coedge reaches: its previous
// coedge, and across every shared edge on the way the previous coedge of
// that edge's partner. Null when the walk meets a null coedge, comes back to
// the coedge, or turns round a fan that never leads back to it.
EDGE* previous_free_edge(COEDGE* coedge) {
    if (coedge == nullptr) {
        return nullptr;
    }
    qstd::qor_vector<COEDGE*> crossed;
    COEDGE* at = coedge->previous();
    while (at != nullptr && at != coedge && zm_is_edge_shared(at->edge()) != 0) {
        for (COEDGE* seen : crossed) {
            if (seen == at) {
                return nullptr;
            }
        }
        crossed.push_back(at);
        COEDGE* partner = zm_get_partner_coedge(at);
        at = partner == nullptr ? nullptr : partner->previous();
    }
    return at == nullptr || at == coedge ? nullptr : at->edge();
}

struct free_edge_chain {
    ENTITY_LIST edges;
    bool closed = false;
};

free_edge_chain chain_from(EDGE* first, ENTITY_LIST& chained) {
    free_edge_chain chain;
    for (EDGE* at = first;;) {
        chain.edges.add(at);
        chained.add(at);
        EDGE* next = previous_free_edge(at->coedge());
        if (next == first) {
            chain.closed = true;
            break;
        }
        // Going on from an edge already in the chain would only go round a
        // cycle that does not hold the first edge.
        if (next == nullptr || chain.edges.contains(next)) {
            break;
        }
        at = next;
    }
    if (!chain.closed && chain.edges.iteration_count() == 1 &&
        zm_are_vertices_same(first->end(), first->start()) != 0) {
        chain.closed = true;
    }
    return chain;
}

}  // namespace

int zm_collect_free_edge_loops(ENTITY* entity, ENTITY_LIST& closed, ENTITY_LIST& open, int& count) {
    count = 0;
    ENTITY_LIST edges;
    get_entities_of_type(EDGE_TYPE, entity, edges);
    const bool chain_edges_without_coedge = version_below(bv::v2130000);
    ENTITY_LIST chained;
    for (int i = 0; i < edges.count(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        if (edge == nullptr || chained.contains(edge) || zm_is_edge_shared(edge) != 0 ||
            (edge->coedge() == nullptr && !chain_edges_without_coedge)) {
            continue;
        }
        const free_edge_chain chain = chain_from(edge, chained);
        if (chain.closed) {
            ++count;
        }
        (chain.closed ? closed : open).add(chain.edges);
    }
    return 1;
}
