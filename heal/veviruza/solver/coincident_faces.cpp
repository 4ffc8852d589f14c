#include "heal/veviruza/solver/coincident_faces.hpp"

#include <algorithm>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/fagmbld.hpp"
#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/cellular/group.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

namespace {

ATTRIB_GROUP* group_attrib(ENTITY* e) {
    return e == nullptr
               ? nullptr
               : static_cast<ATTRIB_GROUP*>(find_attrib(e, ATTRIB_CT_TYPE, ATTRIB_GROUP_TYPE));
}

GROUP* group_of(ENTITY* e) {
    ATTRIB_GROUP* a = group_attrib(e);
    return a == nullptr ? nullptr : a->group();
}

// Moves every member of `from` into `into`, each with a fresh attribute
// naming its new group, and loses `from` once nothing is left in it: no
// attribute names it any more, and an empty group kept in the model would
// only be saved with it.
void merge_groups(GROUP* into, GROUP* from) {
    const ENTITY_LIST members = from->members();
    for (int i = 0; i < members.count(); ++i) {
        zm_remove_group_attrib(members[i]);
    }
    for (int i = 0; i < members.count(); ++i) {
        if (members[i] != nullptr) {
            new ATTRIB_GROUP(members[i], into);
        }
    }
    if (from->count() == 0) {
        from->lose();
    }
}

// How far the face's surface may move: its attribute's measure, or only the
// exact resolution for a face that carries none, which can then snap only
// onto a surface it already lies on.
double face_move_tol(FACE* face) {
    ATTRIB_ZM_ENT_GEOMBUILD_FACE* a = find_face_geombuild_attrib(face);
    return a != nullptr ? a->get_face_mov_tol() : QOR::get_resabs();
}

// One pair of the pass: 1 when the first face was given the other's
// surface.
int share_if_coincident(BODY* body, FACE* f, FACE* g) {
    const double limit = std::min(face_move_tol(f), face_move_tol(g));
    ZM_Snap_Solver context(body);
    if (context.tol > limit) {
        context.clamp_to_node_tol(limit);
    }
    if (context.snap_coincident_face(f, g) != SNAP_MOVED) {
        return 0;
    }
    zm_snap_group_to_face(f, g);
    zm_group_coincident_faces(f, g);
    return 1;
}

// Takes every face of the body out of its group and loses the groups that
// this leaves empty.
void drop_face_groups(BODY* body) {
    ENTITY_LIST faces;
    get_entities_of_type(FACE_TYPE, body, faces);
    ENTITY_LIST groups;
    for (int i = 0; i < faces.count(); ++i) {
        groups.add(group_of(faces[i]));
    }
    zm_remove_face_group_attribs(body);
    for (int i = 0; i < groups.count(); ++i) {
        auto* g = static_cast<GROUP*>(groups[i]);
        if (g != nullptr && g->count() == 0) {
            g->lose();
        }
    }
}

}  // namespace

void zm_group_coincident_faces(ENTITY* a, ENTITY* b) {
    if (a == nullptr || b == nullptr || a == b) {
        return;
    }
    GROUP* ga = group_of(a);
    GROUP* gb = group_of(b);
    if (ga == nullptr && gb == nullptr) {
        // An attribute without a group says nothing; it gives way to one
        // that does.
        zm_remove_group_attrib(a);
        zm_remove_group_attrib(b);
        ENTITY_LIST both;
        both.add(a);
        both.add(b);
        auto* g = new GROUP(both);
        new ATTRIB_GROUP(a, g);
        new ATTRIB_GROUP(b, g);
    } else if (ga == nullptr) {
        zm_remove_group_attrib(a);
        new ATTRIB_GROUP(a, gb);
    } else if (gb == nullptr) {
        zm_remove_group_attrib(b);
        new ATTRIB_GROUP(b, ga);
    } else if (ga != gb) {
        merge_groups(ga, gb);
    }
}

void zm_snap_group_to_face(ENTITY* face, ENTITY* target) {
    if (!is_FACE(face) || !is_FACE(target)) {
        return;
    }
    ENTITY_LIST faces;
    faces.add(face);
    if (GROUP* g = group_of(face)) {
        faces.add(g->members());
    }
    for (int i = 0; i < faces.count(); ++i) {
        if (!is_FACE(faces[i])) {
            continue;
        }
        auto* body = static_cast<BODY*>(zm_find_owner_body(faces[i]));
        ZM_Snap_Solver context(is_BODY(body) ? body : nullptr);
        context.snap_coincident_face(static_cast<FACE*>(faces[i]), static_cast<FACE*>(target));
    }
}

int zm_in_same_group(ENTITY* a, ENTITY* b) {
    if (group_attrib(a) == nullptr || group_attrib(b) == nullptr) {
        return 0;
    }
    GROUP* g = group_of(a);
    return g != nullptr && g->contains(b) ? 1 : 0;
}

void zm_coincident_face_solver(BODY* body) {
    if (body == nullptr) {
        return;
    }
    int shared = 0;
    ENTITY_LIST vertices;
    get_entities_of_type(VERTEX_TYPE, body, vertices);
    for (int v = 0; v < vertices.count(); ++v) {
        ENTITY_LIST faces;
        zm_get_faces_around_vertex(static_cast<VERTEX*>(vertices[v]), faces);
        for (int j = 0; j < faces.count(); ++j) {
            for (int k = j + 1; k < faces.count(); ++k) {
                auto* f = static_cast<FACE*>(faces[j]);
                auto* g = static_cast<FACE*>(faces[k]);
                if (f != nullptr && g != nullptr && f != g && zm_in_same_group(f, g) == 0) {
                    shared += share_if_coincident(body, f, g);
                }
            }
        }
    }
    drop_face_groups(body);
    ZM_Snap_Solver context(body);
    context.coincident_count += shared;
}
