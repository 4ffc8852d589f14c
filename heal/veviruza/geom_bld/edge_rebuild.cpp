/*
 * Recomputes edge curves by intersecting the surfaces of the two faces that meet at them.
 * zm_reintersect_edges widens each starting edge to the group of edges between the same two faces,
 * so that one intersection serves them all. Members whose curves already fit leave the group
 * first; the rest each choose a curve from the shared result. An edge_rebuild_code value passes
 * from step to step, and anything but rebuilt stops the later steps and becomes the outcome for
 * the members still in the group. The done list and the computed mark keep finished edges from
 * being taken up again.
 */
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"

#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/solver/edge_tangency.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/intersections.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

// A surface without an equation is answered as null, so callers need a single test before they use
// equation().
SURFACE* face_surface(FACE* f) {
    SURFACE* s = f == nullptr ? nullptr : zm_get_face_geometry(f);
    return s != nullptr && s->has_equation() ? s : nullptr;
}

bool group_member(EDGE* g, FACE* f1, FACE* f2) {
    COEDGE* c = g->coedge();
    COEDGE* p = c == nullptr ? nullptr : c->partner_or_null();
    // The two coedges must be each other's partners and the only ones on the edge; an edge where
    // three or more faces meet is turned away.
    if (p == nullptr || p->partner() != c || g->coedge_count() != 2) {
        return false;
    }
    LOOP* l1 = c->loop();
    LOOP* l2 = p->loop();
    if (l1 == nullptr || l2 == nullptr || l1 == l2 || zm_edge_faces_share_surface(g) != 0) {
        return false;
    }
    FACE* a = l1->face();
    FACE* b = l2->face();
    // Either order is accepted, because the edge's first coedge may lie on either face.
    return (a == f1 && b == f2) || (a == f2 && b == f1);
}

// Five times the largest surface move the solver allowed: the given one,
// else that of the body's solver aggregate; -1 without either.
double solver_fit_tol(ENTITY* entity, double solver_tol) {
    // A negative tolerance means none was given. A given 0 does not look up the aggregate, yet
    // still ends as -1 below; 0.01 gives 0.05.
    if (solver_tol < 0.0) {
        ENTITY* owner = is_entity_type(entity, 1, BODY_TYPE) ? entity : zm_find_owner_body(entity);
        const ATTRIB_ZM_AGGR_ANALYTIC* solver = is_entity_type(owner, 1, BODY_TYPE)
                                                    ? find_aggr_analytic(static_cast<BODY*>(owner))
                                                    : nullptr;
        solver_tol = solver != nullptr ? solver->tol() : -1.0;
    }
    return solver_tol > 0.0 ? 5.0 * solver_tol : -1.0;
}

// The remaining codes, such as single_sided or nothing_to_rebuild, say that the edge was no
// candidate for an intersection, so they are not counted as failures.
bool is_failure(int code) {
    using namespace edge_rebuild_code;
    return code == no_intersection || code == single_refused || code == none_accepted ||
           code == unusable;
}

// The members whose curves already fit their faces are done without an
// intersection; they leave the group.
void keep_fitting_curves(ENTITY_LIST& group, ENTITY_LIST& done, ntq_geombld_options& counters) {
    for (int i = 0; i < group.count(); ++i) {
        auto* member = static_cast<EDGE*>(group[i]);
        if (member == nullptr || zm_keep_fitting_edge_curve(member) == 0) {
            continue;
        }
        // The index moves on after a removal, so the loop counts on the list leaving a gap instead
        // of closing up; the null tests on members allow for such gaps.
        group.remove(member);
        done.add(member);
        // A kept curve counts like a rebuilt one, and its mark makes zm_collect_face_pair_edges
        // put the edge in skip from then on.
        ++counters.edges_reintersected;
        zm_set_geombuild_computed(member, 1);
    }
}

}  // namespace

int zm_edge_faces_share_surface(EDGE* edge) {
    COEDGE* c = edge == nullptr ? nullptr : edge->coedge();
    COEDGE* p = c == nullptr ? nullptr : c->partner_or_null();
    FACE* f1 = get_face_of_coedge(c);
    FACE* f2 = get_face_of_coedge(p);
    if (f1 == nullptr || f2 == nullptr) {
        return 0;
    }
    SURFACE* s = zm_get_face_geometry(f1);
    // Entities are compared, not shapes: two faces on equal planes held by separate SURFACE
    // entities answer 0.
    return s != nullptr && s == zm_get_face_geometry(f2) ? 1 : 0;
}

int zm_edge_face_pair(EDGE* edge, FACE*& first, FACE*& second) {
    using namespace edge_rebuild_code;
    COEDGE* c = edge == nullptr ? nullptr : edge->coedge();
    COEDGE* p = c == nullptr ? nullptr : c->partner_or_null();
    if (p == nullptr) {
        return single_sided;
    }
    // A seam, with both coedges in one loop, has no second surface to intersect. The loop is
    // tested for null first, so that two missing loops do not pass for a shared one and fall
    // through to unusable instead.
    if ((c->loop() != nullptr && c->loop() == p->loop()) || zm_edge_faces_share_surface(edge)) {
        return same_face_or_surface;
    }
    if (c->loop() == nullptr || p->loop() == nullptr) {
        return unusable;
    }
    // The faces are written only at this point, so callers may read them only when the answer is
    // rebuilt; with unusable one of them may be null.
    first = c->loop()->face();
    second = p->loop()->face();
    return first == nullptr || second == nullptr ? unusable : rebuilt;
}

int zm_collect_face_pair_edges(EDGE* edge, ENTITY_LIST& rebuild, ENTITY_LIST& skip, int analytic) {
    using namespace edge_rebuild_code;
    if (edge == nullptr || zm_get_edge_geometry(edge) == nullptr) {
        return unusable;
    }
    FACE* f1 = nullptr;
    FACE* f2 = nullptr;
    const int code = zm_edge_face_pair(edge, f1, f2);
    if (code != rebuilt) {
        return code;
    }
    ENTITY_LIST edges;
    // The edges of one face are enough, since a member has to border both.
    get_entities_of_type(EDGE_TYPE, f1, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* g = static_cast<EDGE*>(edges[i]);
        if (g == nullptr || !group_member(g, f1, f2)) {
            continue;
        }
        // Members that are not wanted go into skip rather than being dropped, so that the caller
        // can mark them done and not start from them again.
        const bool wanted = zm_get_edge_geometry(g) != nullptr &&
                            (analytic == 0 || zm_is_analytic_analytic_edge(g) != 0) &&
                            zm_is_geombuild_computed(g) == 0;
        (wanted ? rebuild : skip).add(g);
    }
    return rebuild.iteration_count() == 0 ? nothing_to_rebuild : rebuilt;
}

int zm_intersect_face_pair(ENTITY_LIST& group, surf_surf_int*& out, double tol) {
    using namespace edge_rebuild_code;
    out = nullptr;
    // Any member could supply the faces, as the whole group lies between the same two.
    auto* first = static_cast<EDGE*>(group.first());
    FACE* f1 = nullptr;
    FACE* f2 = nullptr;
    const int code = zm_edge_face_pair(first, f1, f2);
    if (code != rebuilt) {
        return code;
    }
    SURFACE* s1 = face_surface(f1);
    SURFACE* s2 = face_surface(f2);
    if (s1 == nullptr || s2 == nullptr || zm_analytic_edge_tangency_ok(first) == 0) {
        return unusable;
    }
    surf_surf_int* found = nullptr;
    api_frame(bb_type::trial, [&] {
        QOR::box region;
        for (int i = 0; i < group.count(); ++i) {
            auto* e = static_cast<EDGE*>(group[i]);
            if (e == nullptr) {
                continue;
            }
            // A tolerance below resabs, such as the -1 for none, gives way to the edge's own, and
            // an intcurve edge takes its own whatever was given.
            if (tol < QOR::get_resabs() || is_INTCURVE(e->geometry())) {
                tol = zm_edge_geombuild_tol(e);
            }
            // The region is the union of the members' boxes, each widened by 25 times the
            // tolerance: 0.001 adds 0.025. The tolerance only sizes this region; the intersection
            // itself runs at resabs.
            region |= zm_get_edge_box(e, 25.0 * tol);
        }
        intersect_options options;
        options.tolerance = QOR::get_resabs();
        options.first_switch = true;
        found = int_surf_surf(s1->equation(), s2->equation(), region, options);
    });
    // A result without a curve is of no use to an edge. It is released here because out stays null
    // and the caller would have nothing to sweep.
    if (found == nullptr || found->cur == nullptr) {
        sweep_surf_surf_ints(found);
        return no_intersection;
    }
    out = found;
    return rebuilt;
}

// A given list only chooses the starting edges: groups are gathered from the face, so edges
// outside the list can be rebuilt as well.
void zm_reintersect_edges(ENTITY* entity, ntq_geombld_options& counters, int analytic,
                          int skip_straight, ENTITY_LIST* edges, double solver_tol) {
    if (entity == nullptr) {
        return;
    }
    ENTITY_LIST all;
    if (edges == nullptr) {
        get_entities_of_type(EDGE_TYPE, entity, all);
        edges = &all;
    }
    // Without the analytic flag the tolerance is -1, which leaves zm_intersect_face_pair to take
    // it from the edges.
    const double tol = analytic != 0 ? solver_fit_tol(entity, solver_tol) : -1.0;
    ENTITY_LIST done;
    for (int i = 0; i < edges->count(); ++i) {
        auto* edge = static_cast<EDGE*>((*edges)[i]);
        if (edge == nullptr || edge->is_lost() || done.contains(edge)) {
            continue;
        }
        if (skip_straight != 0 && is_STRAIGHT(edge->geometry())) {
            continue;
        }
        ENTITY_LIST group;
        ENTITY_LIST skip;
        int code = zm_collect_face_pair_edges(edge, group, skip, analytic);
        // This is done whatever the code, so that members ruled out with nothing_to_rebuild are
        // not collected again.
        done.add(skip);
        if (code == edge_rebuild_code::rebuilt) {
            keep_fitting_curves(group, done, counters);
            if (group.iteration_count() == 0) {
                continue;
            }
        }
        surf_surf_int* curves = nullptr;
        if (code == edge_rebuild_code::rebuilt) {
            code = zm_intersect_face_pair(group, curves, tol);
        }
        // When the intersection failed, its code goes to each remaining member: three edges
        // between the faces add three to edges_failed. When collecting failed, the group is empty
        // and nothing is counted.
        for (int j = 0; j < group.count(); ++j) {
            auto* member = static_cast<EDGE*>(group[j]);
            if (member == nullptr) {
                continue;
            }
            done.add(member);
            const int r = code != edge_rebuild_code::rebuilt
                              ? code
                              : zm_choose_edge_intersection_curve(member, curves, tol);
            if (r == edge_rebuild_code::rebuilt) {
                ++counters.edges_reintersected;
                zm_set_geombuild_computed(member, 1);
            } else if (is_failure(r)) {
                ++counters.edges_failed;
            }
        }
        // The curves are shared by the group, so they can be released only after the last member
        // has chosen.
        sweep_surf_surf_ints(curves);
    }
}
