#include "heal/veviruza/solver/coincident_faces.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/fagmbld.hpp"
#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/solver/coincident_faces_impl.hpp"
#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/solver/rebuild_after_solve.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/cellular/group.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/kernel_errors.hpp"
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

// `face` and the faces grouped with it, which all move when it takes
// another surface.
ENTITY_LIST faces_moving_with(FACE* face) {
    ENTITY_LIST faces;
    faces.add(face);
    if (GROUP* g = group_of(face)) {
        faces.add(g->members());
    }
    return faces;
}

// Carries the pcurves of the faces whose surface the share changed over to
// the new surface.
bool carry_moved_pcurves(const ENTITY_LIST& faces, const std::vector<SURFACE*>& before) {
    bool all_made = true;
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (is_FACE(f) && zm_get_face_geometry(f) != before[static_cast<std::size_t>(i)]) {
            all_made = zm_carry_face_pcurves(f) && all_made;
        }
    }
    return all_made;
}

std::vector<SURFACE*> surfaces_of(const ENTITY_LIST& faces) {
    std::vector<SURFACE*> surfaces;
    for (int i = 0; i < faces.count(); ++i) {
        surfaces.push_back(is_FACE(faces[i]) ? zm_get_face_geometry(static_cast<FACE*>(faces[i]))
                                             : nullptr);
    }
    return surfaces;
}

// `face`, with its group, takes the surface of `target`, in a trial frame
// kept only when the faces that moved keep their area, get the pcurves
// they need on the new surface, and leave no edge that nothing rebuilds
// afterwards off it: the rebuild re-intersects edges between analytic
// faces, but an edge against a spline face stays where it is. true when
// kept.
bool share_surface(BODY* body, FACE* face, FACE* target, double limit) {
    ZM_Snap_Solver context(body);
    if (context.tol > limit) {
        context.clamp_to_node_tol(limit);
    }
    int reversed = 0;
    const snap found = context.coincidence_class(face, target, &reversed);
    if (found != SNAP_HOLDS && found != SNAP_MOVED) {
        return false;
    }
    ENTITY_LIST faces = faces_moving_with(face);
    const std::vector<SURFACE*> surfaces = surfaces_of(faces);
    const zm_fixed_edges fixed(faces);
    const double area = zm_faces_area(faces);
    const outcome shared = api_frame(bb_type::trial, [&](outcome& out) {
        context.snap_coincident_face(face, target);
        zm_snap_group_to_face(face, target);
        if (!carry_moved_pcurves(faces, surfaces) || !zm_area_kept(area, zm_faces_area(faces)) ||
            !fixed.hold()) {
            out = kernel_api_failure();
        }
    });
    return shared.ok();
}

// One pair of the pass: 1 when one face was given the other's surface. The
// first face takes the second's; when its edges cannot follow, the second
// takes the first's, so a face whose boundary runs along spline faces keeps
// its surface and its neighbour comes onto it.
int share_if_coincident(BODY* body, FACE* f, FACE* g) {
    const double limit = std::min(face_move_tol(f), face_move_tol(g));
    if (!share_surface(body, f, g, limit) && !share_surface(body, g, f, limit)) {
        return 0;
    }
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
