/*
 * Deletes entities along with the edges and vertices that nothing else uses, detaches faces and
 * loops from their owners, and builds bodies around given faces. Deletion first gathers and
 * decides what goes while the links are whole, then unhooks the entity, repairs the partner rings
 * and vertex links of what stays, and loses the doomed entities last. The link-out functions only
 * detach, and body building uses them to free a face from its old shell. The api functions run the
 * same work inside a frame.
 */
#include "platform/kernel/topology_edit.hpp"

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

// Takes `item` out of a singly linked chain whose head is read by `head` and
// written by `set_head`, linked by next()/set_next().
template <class T, class Head, class SetHead>
void unlink_from_chain(T* item, Head head, SetHead set_head) {
    T* first = head();
    // The head has no predecessor, so the owner's pointer is moved on instead. In both cases
    // item's next link is cleared only after it has been handed on. An item that is not in the
    // chain leaves everything unchanged.
    if (first == item) {
        set_head(item->next());
        item->set_next(nullptr);
        return;
    }
    for (T* t = first; t != nullptr; t = t->next()) {
        if (t->next() == item) {
            t->set_next(item->next());
            item->set_next(nullptr);
            return;
        }
    }
}

void unlink_coedge_from_ring(COEDGE* c) {
    COEDGE* prev = c->previous();
    COEDGE* next = c->next();
    // `alone` looks at the next link only. In a ring a, b, c, taking out b joins a and c, and a
    // loop starting at b then starts at c. In a ring of two, a and b, taking out a leaves b as its
    // own next and previous.
    const bool alone = next == nullptr || next == c;
    if (prev != nullptr && prev != c) {
        prev->set_next(alone ? nullptr : next);
    }
    if (next != nullptr && next != c) {
        next->set_previous(prev == c ? nullptr : prev);
    }
    if (LOOP* l = c->loop(); l != nullptr && l->start() == c) {
        l->set_start(alone ? nullptr : next);
    }
    if (WIRE* w = c->wire(); w != nullptr && w->coedge() == c) {
        w->set_coedge(alone ? nullptr : next);
    }
    // Only the ring links are cleared; the coedge keeps its edge, its partner and its owner link.
    c->set_next(nullptr);
    c->set_previous(nullptr);
}

void unlink_from_owner(ENTITY* e) {
    if (is_LUMP(e)) {
        auto* lump = static_cast<LUMP*>(e);
        if (BODY* b = lump->body()) {
            unlink_from_chain(
                lump, [b] { return b->lump(); }, [b](LUMP* l) { b->set_lump(l); });
            lump->set_body(nullptr);
        }
    } else if (is_SHELL(e)) {
        auto* shell = static_cast<SHELL*>(e);
        if (LUMP* l = shell->lump()) {
            unlink_from_chain(
                shell, [l] { return l->shell(); }, [l](SHELL* s) { l->set_shell(s); });
            shell->set_lump(nullptr);
        }
    } else if (is_FACE(e)) {
        link_out_face(static_cast<FACE*>(e));
    } else if (is_LOOP(e)) {
        link_out_loop(static_cast<LOOP*>(e));
    } else if (is_WIRE(e)) {
        auto* wire = static_cast<WIRE*>(e);
        if (BODY* b = wire->body()) {
            unlink_from_chain(
                wire, [b] { return b->wire(); }, [b](WIRE* w) { b->set_wire(w); });
            wire->set_body(nullptr);
        }
    } else if (is_COEDGE(e)) {
        unlink_coedge_from_ring(static_cast<COEDGE*>(e));
    }
}

// Takes a coedge out of its edge's partner ring.
void unlink_from_partners(COEDGE* c) {
    EDGE* e = c->edge();
    if (e == nullptr) {
        return;
    }
    // The ring is gathered while c is still part of it, then rebuilt from the list without c.
    ENTITY_LIST ring;
    coedges_of_edge(e, ring);
    ring.remove(c);
    COEDGE* first = static_cast<COEDGE*>(ring.first());
    // The edge must not go on pointing at c; it gets null when c was its only coedge.
    if (e->coedge() == c) {
        e->set_coedge(first);
    }
    // Close the ring again without c.
    COEDGE* before = nullptr;
    for (int i = 0; i < ring.count(); ++i) {
        // Null entries are skipped, and `before` keeps the last coedge seen, so neighbours are
        // joined across a gap.
        if (auto* r = static_cast<COEDGE*>(ring[i])) {
            if (before != nullptr) {
                before->set_partner(r);
            }
            before = r;
        }
    }
    if (before != nullptr) {
        // The last coedge points back to the first. Two remaining coedges become partners of each
        // other, while a single one gets a null partner instead of a link to itself.
        before->set_partner(before == first ? nullptr : first);
    }
    c->set_partner(nullptr);
}

// The edges and vertices that go with the deleted coedges.
void add_unused_edges_and_vertices(ENTITY_LIST& doomed, const ENTITY_LIST& candidates) {
    // Edges are settled in a pass of their own because the vertex pass asks whether the edges
    // around a vertex are all doomed; in a single pass a vertex could be kept on account of an
    // edge judged later.
    for (int i = 0; i < candidates.count(); ++i) {
        auto* e = static_cast<EDGE*>(candidates[i]);
        ENTITY_LIST coedges;
        coedges_of_edge(e, coedges);
        bool used_outside = false;
        for (int j = 0; j < coedges.count() && !used_outside; ++j) {
            // One coedge outside the doomed set is enough to keep the edge, as with an edge shared
            // with a neighbouring face. An edge without coedges counts as unused.
            used_outside = !doomed.contains(coedges[j]);
        }
        if (!used_outside) {
            doomed.add(e);
        }
    }
    for (int i = 0; i < candidates.count(); ++i) {
        auto* e = static_cast<EDGE*>(candidates[i]);
        for (VERTEX* v : {e->start(), e->end()}) {
            if (v == nullptr || doomed.contains(v)) {
                continue;
            }
            ENTITY_LIST around;
            edges_around_vertex(v, around);
            bool used_outside = false;
            for (int j = 0; j < around.count() && !used_outside; ++j) {
                used_outside = !doomed.contains(around[j]);
            }
            if (!used_outside) {
                doomed.add(v);
            }
        }
    }
}

// Kept vertices keep a link to a kept edge around them.
void relink_kept_vertices(const ENTITY_LIST& doomed, const ENTITY_LIST& candidates) {
    for (int i = 0; i < candidates.count(); ++i) {
        auto* e = static_cast<EDGE*>(candidates[i]);
        if (!doomed.contains(e)) {
            continue;
        }
        for (VERTEX* v : {e->start(), e->end()}) {
            if (v == nullptr || doomed.contains(v) || !v->edge_linked(e)) {
                continue;
            }
            // Gathered before delete_edge(), since the edges around a vertex are found from its
            // links and removing the last one would leave no starting point.
            ENTITY_LIST around;
            edges_around_vertex(v, around);
            v->delete_edge(e);
            // A replacement is added only when no link is left, and the first kept edge will do.
            if (v->count_edges() == 0) {
                for (int j = 0; j < around.count(); ++j) {
                    if (!doomed.contains(around[j])) {
                        v->add_edge(static_cast<EDGE*>(around[j]));
                        break;
                    }
                }
            }
        }
    }
}

}  // namespace

void link_out_face(FACE* face) {
    // A face in neither a shell nor a subshell is left untouched, including its next link.
    if (SHELL* s = face->shell()) {
        unlink_from_chain(
            face, [s] { return s->face(); }, [s](FACE* f) { s->set_face(f); });
        face->set_shell(nullptr);
    } else if (SUBSHELL* sub = face->subshell()) {
        unlink_from_chain(
            face, [sub] { return sub->face(); }, [sub](FACE* f) { sub->set_face(f); });
        face->set_subshell(nullptr);
    }
}

void link_out_loop(LOOP* loop) {
    if (FACE* f = loop->face()) {
        unlink_from_chain(
            loop, [f] { return f->loop(); }, [f](LOOP* l) { f->set_loop(l); });
        loop->set_face(nullptr);
    }
}

void delete_entity(ENTITY* e) {
    check_entity_usable(e, "delete_entity");
    // Gather before unlinking: the walk needs the links.
    ENTITY_LIST below;
    get_all_topology(e, below);
    if (is_BODY(e)) {
        // Nothing outside a body shares its topology: it all goes.
        for (int i = 0; i < below.count(); ++i) {
            below[i]->lose();
        }
        return;
    }
    ENTITY_LIST doomed;
    ENTITY_LIST candidate_edges;
    for (int i = 0; i < below.count(); ++i) {
        ENTITY* x = below[i];
        // Edges may be shared with topology that stays, so they are only candidates here. Vertices
        // are judged later, as the ends of those edges.
        if (is_EDGE(x)) {
            candidate_edges.add(x);
        } else if (!is_VERTEX(x)) {
            doomed.add(x);
        }
    }
    // An edge or vertex named by the caller goes whether or not something still uses it.
    if (is_EDGE(e) || is_VERTEX(e)) {
        doomed.add(e);
    }
    // Must run before the unlinking below, because the walk around a vertex goes through partners
    // and loop neighbours.
    add_unused_edges_and_vertices(doomed, candidate_edges);
    unlink_from_owner(e);
    for (int i = 0; i < doomed.count(); ++i) {
        if (is_COEDGE(doomed[i])) {
            auto* c = static_cast<COEDGE*>(doomed[i]);
            // Coedges whose edge is doomed too need no repair, as nothing kept depends on that
            // ring.
            if (c->edge() != nullptr && !doomed.contains(c->edge())) {
                unlink_from_partners(c);
            }
        }
    }
    relink_kept_vertices(doomed, candidate_edges);
    // Losing comes last because the steps above still read the edges, ends and owners of the
    // doomed entities.
    for (int i = 0; i < doomed.count(); ++i) {
        doomed[i]->lose();
    }
}

outcome api_del_entity(ENTITY* e) {
    return api_frame(bb_type::api, [e] { delete_entity(e); });
}

outcome api_delent(ENTITY* e) {
    return api_del_entity(e);
}

void remove_lump(LUMP* lump) {
    delete_entity(lump);
}

void remove_loop(LOOP* loop) {
    delete_entity(loop);
}

void delete_loop(LOOP* loop) {
    delete_entity(loop);
}

// Detaches the loop from its face but keeps it and its coedges alive, unlike remove_loop() and
// delete_loop().
void extract_loop(LOOP* loop) {
    link_out_loop(loop);
}

outcome api_mk_by_faces(BODY* body, const ENTITY_LIST& faces, BODY*& out) {
    return api_frame(bb_type::api, [&] {
        FACE* first = nullptr;
        FACE* last = nullptr;
        for (int i = 0; i < faces.count(); ++i) {
            // Entries that are not faces are passed over without an error.
            if (!is_FACE(faces[i])) {
                continue;
            }
            auto* f = static_cast<FACE*>(faces[i]);
            check_entity_usable(f, "api_mk_by_faces");
            // Detaching first lets the old shell close its chain and clears the face's next link,
            // so that it can be chained to the other faces of the new shell.
            link_out_face(f);
            if (last != nullptr) {
                last->set_next(f);
            } else {
                first = f;
            }
            last = f;
        }
        // The constructor links each chained face to the shell. With no faces in the list an empty
        // shell and lump are still made.
        auto* shell = new SHELL(first);
        auto* lump = new LUMP(shell);
        if (body == nullptr) {
            body = new BODY(lump);
        } else {
            // The new lump goes in front: a body with lumps L1, L2 ends up with new, L1, L2. The
            // body link is set by hand because only the BODY constructor does it for a chain.
            lump->set_next(body->lump());
            body->set_lump(lump);
            lump->set_body(body);
        }
        out = body;
    });
}

outcome api_unhook_face(FACE* face, BODY*& new_body) {
    // Cleared ahead of the frame, so the caller sees null when the face is refused.
    new_body = nullptr;
    return api_frame(bb_type::api, [&] {
        check_entity_usable(face, "api_unhook_face");
        ENTITY_LIST coedges;
        get_coedges(face, coedges);
        for (int i = 0; i < coedges.count(); ++i) {
            // Both forms of having no partner, null or the coedge itself, pass this test. It runs
            // before any link is changed, so a refused face stays where it was.
            if (static_cast<COEDGE*>(coedges[i])->partner_or_null() != nullptr) {
                sys_error(kernel_api_error_code(kernel_api_error::API_FAILED),
                          "api_unhook_face: the face shares edges with other faces");
            }
        }
        ENTITY_LIST faces;
        faces.add(face);
        // The inner call reports through an outcome, which has to be checked here for its failure
        // to reach this frame.
        check_outcome(api_mk_by_faces(nullptr, faces, new_body));
    });
}

outcome api_change_body_trans(BODY* body, const QOR::transf* t, int keep_shear) {
    return api_frame(bb_type::api, [&] { change_body_trans(body, t, keep_shear); });
}

// Leaves the body as it is and reads none of its arguments: a BODY stores no transform, its
// geometry being in model space.
void change_body_trans(BODY*, const QOR::transf*, int) {}
