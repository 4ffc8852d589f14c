/*
 * Collects entities below a given one and answers small questions about coedges, faces and shared
 * edges. Some edge and vertex requests are read straight from coedges or edge ends, and the rest
 * go to the kernel's traversal. That traversal hands its callback only an entity, so the target
 * list travels through a per-thread slot, which has to be set before the traversal starts.
 */
#include "heal/veviruza/util/topology_queries.hpp"

#include "heal/veviruza/util/entity_list_table_impl.hpp"
#include "platform/kernel/topology_query.hpp"

// -------- the per-thread slots of the traversal --------

heal_entity_list_slots::heal_entity_list_slots() {
    // Registering lets the platform call notify on this object; the destructor withdraws it, so
    // that no notice reaches a destroyed table.
    register_thread_local_static(this);
}

heal_entity_list_slots::~heal_entity_list_slots() {
    unregister_thread_local_static(this);
}

void heal_entity_list_slots::notify(int event) {
    if (event == thread_local_static_process_exit) {
        table_.free_blocks();
        table_.finish();
    }
}

ENTITY_LIST*& heal_entity_list_slots::slot() {
    return table_.at(heal_internal::calling_thread_table_index());
}

heal_entity_list_slots& heal_entity_list_table() {
    static heal_entity_list_slots slots;
    return slots;
}

// -------- get_entities_of_type --------

namespace {

int add_to_calling_threads_list(ENTITY* entity) {
    // The slot is that of the thread the callback runs on, so traversals on different threads fill
    // separate lists.
    heal_entity_list_table().slot()->add(entity);
    return 1;
}

void vertices_under_face(FACE* face, ENTITY_LIST& list) {
    ENTITY_LIST coedges;
    get_coedges(face, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* coedge = static_cast<COEDGE*>(coedges[i]);
        // A vertex where two coedges meet comes up twice and is kept once.
        list.add(coedge->start());
        list.add(coedge->end());
    }
}

void traverse_into(int type, ENTITY* entity, ENTITY_LIST& list) {
    heal_entity_list_table().slot() = &list;
    traverse_entity(entity, type, add_to_calling_threads_list);
}

}  // namespace

void get_entities_of_type(int type, ENTITY* entity, ENTITY_LIST& list) {
    if (entity == nullptr) {
        return;
    }
    const bool is_face = is_entity_type(entity, 1, FACE_TYPE);
    if (type == EDGE_TYPE && is_face) {
        zm_get_edges_of_entity(entity, list);
    } else if (type == VERTEX_TYPE && is_face) {
        vertices_under_face(static_cast<FACE*>(entity), list);
    } else if (type == VERTEX_TYPE && is_entity_type(entity, 1, EDGE_TYPE)) {
        auto* edge = static_cast<EDGE*>(entity);
        list.add(edge->start());
        list.add(edge->end());
    } else if (type == VERTEX_TYPE && is_entity_type(entity, 1, BODY_TYPE)) {
        ENTITY_LIST faces;
        get_faces(entity, faces);
        for (int i = 0; i < faces.count(); ++i) {
            vertices_under_face(static_cast<FACE*>(faces[i]), list);
        }
    } else {
        traverse_into(type, entity, list);
    }
}

// -------- small queries --------

FACE* get_face_of_coedge(COEDGE* coedge) {
    if (coedge == nullptr) {
        return nullptr;
    }
    LOOP* loop = coedge->loop();
    return loop == nullptr ? nullptr : loop->face();
}

int zm_count_edges_of_bodies(ENTITY_LIST& list) {
    int count = 0;
    for (int i = 0; i < list.count(); ++i) {
        // A fresh list for each entity, so an edge found under two of them counts twice: two
        // entities with 12 edges each give 24, whatever they share.
        ENTITY_LIST edges;
        get_edges(list[i], edges);
        count += edges.count();
    }
    return count;
}

int zm_has_shared_edge_on_face(ENTITY* entity, FACE* face) {
    ENTITY_LIST edges;
    get_edges(entity, edges);
    for (int i = 0; i < edges.count(); ++i) {
        COEDGE* coedge = static_cast<EDGE*>(edges[i])->coedge();
        COEDGE* partner = coedge == nullptr ? nullptr : coedge->partner_or_null();
        // An edge without a partner is not shared, so it is passed over even when it lies on the
        // face.
        if (partner == nullptr) {
            continue;
        }
        if (get_face_of_coedge(coedge) == face || get_face_of_coedge(partner) == face) {
            return 1;
        }
    }
    return 0;
}

void zm_get_edges_of_entity(ENTITY* entity, ENTITY_LIST& list) {
    ENTITY_LIST coedges;
    get_coedges(entity, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        list.add(static_cast<COEDGE*>(coedges[i])->edge());
    }
}

void zm_get_faces_around_edge(EDGE* edge, ENTITY_LIST& list) {
    COEDGE* first = edge == nullptr ? nullptr : edge->coedge();
    ENTITY_LIST visited;
    // The ring normally ends at the break, on returning to first; visited also stops a ring that
    // closes on a later coedge and would otherwise run forever. A null edge leaves first null and
    // adds nothing.
    for (COEDGE* c = first; c != nullptr && !visited.contains(c);) {
        visited.add(c);
        if (FACE* face = get_face_of_coedge(c)) {
            list.add(face);
        }
        c = c->partner();
        if (c == first) {
            break;
        }
    }
}
