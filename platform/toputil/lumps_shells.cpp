/*
 * Moves faces, shells and lumps between owners, and combines, cleans up and separates bodies by
 * means of those moves. An owner holds the head of a chain linked by next(), and each item points
 * back to its owner; a move unlinks the item, appends it at the tail of the new chain and then
 * sets the back pointer. topt_separate_body_shells splits shells by face connectivity, while
 * topt_separate_body_lumps only counts shells per lump, so disjoint faces reach separate lumps
 * only when the shells are separated first. api_combine_body opens its own API frame; the other
 * functions do not.
 */
#include "platform/toputil/lumps_shells.hpp"

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

template <class T>
T* last_of_chain(T* first) {
    // An empty chain gives null, which append_to_chain takes as the sign to set the owner's head
    // instead.
    T* last = first;
    while (last != nullptr && last->next() != nullptr) {
        last = last->next();
    }
    return last;
}

// Chains of items (next()/set_next()) hung from an owner, whose head is
// read by `head(owner)` and written by `set_head(owner, item)`.
template <class T, class Owner, class Head, class SetHead>
void unlink_from_chain(T* item, Owner* owner, Head head, SetHead set_head) {
    // The links are followed forward only, so an item that is not the head needs a walk to find
    // its predecessor.
    if (head(owner) == item) {
        set_head(owner, item->next());
    } else {
        for (T* t = head(owner); t != nullptr; t = t->next()) {
            if (t->next() == item) {
                t->set_next(item->next());
                break;
            }
        }
    }
    // Without this the item would still lead into the rest of its old chain.
    item->set_next(nullptr);
}

template <class T, class Owner, class Head, class SetHead>
void append_to_chain(T* item, Owner* owner, Head head, SetHead set_head) {
    // The item becomes the tail, so it must already be out of its old chain; otherwise the items
    // after it there would be cut off.
    item->set_next(nullptr);
    if (T* last = last_of_chain(head(owner))) {
        last->set_next(item);
    } else {
        set_head(owner, item);
    }
}

// These pairs of accessors let the two chain templates serve bodies, lumps and shells alike.
const auto shells_of = [](LUMP* l) { return l->shell(); };
const auto set_shells_of = [](LUMP* l, SHELL* s) { l->set_shell(s); };
const auto lumps_of = [](BODY* b) { return b->lump(); };
const auto set_lumps_of = [](BODY* b, LUMP* l) { b->set_lump(l); };
const auto wires_of = [](BODY* b) { return b->wire(); };
const auto set_wires_of = [](BODY* b, WIRE* w) { b->set_wire(w); };
const auto faces_of = [](SHELL* s) { return s->face(); };
const auto set_faces_of = [](SHELL* s, FACE* f) { s->set_face(f); };

}  // namespace

void faces_of_shell(SHELL* shell, ENTITY_LIST& out) {
    for (FACE* f = shell->face(); f != nullptr; f = f->next()) {
        out.add(f);
    }
    ENTITY_LIST subshells;
    get_subshells(shell, subshells);
    for (int i = 0; i < subshells.count(); ++i) {
        for (FACE* f = static_cast<SUBSHELL*>(subshells[i])->face(); f != nullptr; f = f->next()) {
            out.add(f);
        }
    }
}

// Floods from each unplaced face across shared edges. If A and C share an edge and B touches them
// only at a vertex, the list A, B, C gives {A, C} and {B}. Faces outside the list are neither
// collected nor crossed, so they cannot connect two listed ones.
std::vector<ENTITY_LIST> face_connected_components(const ENTITY_LIST& faces) {
    std::vector<ENTITY_LIST> components;
    ENTITY_LIST placed;
    for (int i = 0; i < faces.count(); ++i) {
        ENTITY* seed = faces[i];
        if (seed == nullptr || placed.contains(seed)) {
            continue;
        }
        ENTITY_LIST component;
        component.add(seed);
        placed.add(seed);
        // The component grows while it is walked; count() is read anew each pass, so faces added
        // below are expanded in turn.
        for (int k = 0; k < component.count(); ++k) {
            ENTITY_LIST coedges;
            get_coedges(component[k], coedges);
            for (int j = 0; j < coedges.count(); ++j) {
                ENTITY_LIST ring;
                coedges_of_edge(static_cast<COEDGE*>(coedges[j])->edge(), ring);
                for (int r = 0; r < ring.count(); ++r) {
                    // Coedges that lie in no loop lead to no face and are passed over.
                    LOOP* loop = static_cast<COEDGE*>(ring[r])->loop();
                    FACE* other = loop != nullptr ? loop->face() : nullptr;
                    if (other != nullptr && faces.contains(other) && !placed.contains(other)) {
                        placed.add(other);
                        component.add(other);
                    }
                }
            }
        }
        // Keep the order of `faces` inside the component.
        ENTITY_LIST ordered;
        for (int j = 0; j < faces.count(); ++j) {
            if (component.contains(faces[j])) {
                ordered.add(faces[j]);
            }
        }
        components.push_back(ordered);
    }
    return components;
}

void move_face_to_shell(FACE* face, SHELL* shell) {
    if (face->shell() == shell) {
        return;
    }
    // Must precede the append, which clears the face's next link while the old chain would still
    // depend on it.
    link_out_face(face);
    append_to_chain(face, shell, faces_of, set_faces_of);
    face->set_shell(shell);
}

void move_shell_to_lump(SHELL* shell, LUMP* lump) {
    if (shell->lump() == lump) {
        return;
    }
    // A newly made shell has no lump yet and goes straight to the append.
    if (LUMP* old = shell->lump()) {
        unlink_from_chain(shell, old, shells_of, set_shells_of);
    }
    append_to_chain(shell, lump, shells_of, set_shells_of);
    shell->set_lump(lump);
}

void move_lump_to_body(LUMP* lump, BODY* body) {
    if (lump->body() == body) {
        return;
    }
    if (BODY* old = lump->body()) {
        unlink_from_chain(lump, old, lumps_of, set_lumps_of);
    }
    append_to_chain(lump, body, lumps_of, set_lumps_of);
    lump->set_body(body);
}

outcome api_combine_body(BODY* from, BODY* into) {
    return api_frame(bb_type::api, [&] {
        check_entity_usable(from, "api_combine_body");
        check_entity_usable(into, "api_combine_body");
        // Besides being meaningless, this case would never finish: move_lump_to_body returns at
        // once when the lump is already in the body, so the loop below would see the same head
        // forever.
        if (from == into) {
            sys_error(kernel_api_error_code(kernel_api_error::API_FAILED),
                      "api_combine_body: a body cannot be combined with itself");
        }
        // Each move takes the head off, so the head is read again until the chain is empty.
        while (LUMP* lump = from->lump()) {
            move_lump_to_body(lump, into);
        }
        while (WIRE* wire = from->wire()) {
            unlink_from_chain(wire, from, wires_of, set_wires_of);
            append_to_chain(wire, into, wires_of, set_wires_of);
            wire->set_body(into);
        }
        from->set_bound(nullptr);
        into->set_bound(nullptr);
        // Lost last, once its lumps and wires hang from the other body.
        from->lose();
    });
}

void remove_empty_shells(BODY* body) {
    check_entity_usable(body, "remove_empty_shells");
    for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
        SHELL* shell = lump->shell();
        while (shell != nullptr) {
            // Read before the deletion, after which the shell's link can no longer be relied on.
            SHELL* next = shell->next();
            if (shell->first_face() == nullptr) {
                delete_entity(shell);
            }
            shell = next;
        }
    }
}

void remove_empty_lumps(BODY* body) {
    check_entity_usable(body, "remove_empty_lumps");
    LUMP* lump = body->lump();
    while (lump != nullptr) {
        // Read first, because remove_lump may take the lump out of the chain.
        LUMP* next = lump->next();
        if (lump->shell() == nullptr) {
            remove_lump(lump);
        }
        lump = next;
    }
}

void topt_separate_body_shells(BODY* body) {
    check_entity_usable(body, "topt_separate_body_shells");
    for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
        // The shells are listed beforehand because new ones are appended to this same chain during
        // the work and need no examination.
        ENTITY_LIST shells;
        for (SHELL* s = lump->shell(); s != nullptr; s = s->next()) {
            shells.add(s);
        }
        for (int i = 0; i < shells.count(); ++i) {
            auto* shell = static_cast<SHELL*>(shells[i]);
            ENTITY_LIST faces;
            faces_of_shell(shell, faces);
            const std::vector<ENTITY_LIST> parts = face_connected_components(faces);
            // Part 0 stays in the original shell, so three parts make two new shells; a connected
            // or empty shell is left as it is.
            for (std::size_t p = 1; p < parts.size(); ++p) {
                auto* fresh = new SHELL();
                move_shell_to_lump(fresh, lump);
                for (int f = 0; f < parts[p].count(); ++f) {
                    move_face_to_shell(static_cast<FACE*>(parts[p][f]), fresh);
                }
            }
            if (parts.size() > 1) {
                shell->set_bound(nullptr);
            }
        }
    }
}

void topt_separate_body_lumps(BODY* body, int, void*) {
    check_entity_usable(body, "topt_separate_body_lumps");
    // Listed beforehand, so the lumps appended to the body below are not visited.
    ENTITY_LIST lumps;
    get_lumps(body, lumps);
    for (int i = 0; i < lumps.count(); ++i) {
        auto* lump = static_cast<LUMP*>(lumps[i]);
        // The first shell stays: a lump with shells S1, S2 and S3 keeps S1, and S2 and S3 each get
        // a lump of their own.
        SHELL* extra = lump->shell() != nullptr ? lump->shell()->next() : nullptr;
        while (extra != nullptr) {
            // Saved before the move, which clears the shell's next link.
            SHELL* next = extra->next();
            auto* fresh = new LUMP();
            move_lump_to_body(fresh, body);
            move_shell_to_lump(extra, fresh);
            extra = next;
        }
        lump->set_bound(nullptr);
    }
}
