// How the unstable-vertex stage narrows a vertex's domain: by the surfaces
// it must lie on, by the curves where they meet near the vertex, and by the
// point where those cross. Curves and points made for a step that does not
// narrow the domain are lost before the step returns; those the domain
// takes are held by it.

#include <algorithm>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/geom_bld/vertex_place.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/solver/uv_domain_solves";

ZM_Trans translation(const QOR::vector& v) {
    return ZM_Trans(QOR::translate_transf(v), 1.0, 1.0);
}

ENTITY_LIST list_of(std::initializer_list<ENTITY*> entities) {
    ENTITY_LIST list;
    for (ENTITY* e : entities) {
        list.add(e);
    }
    return list;
}

// Loses the entries nothing took a use of: the curves and points a step
// made and did not hand on.
void lose_unused(ENTITY_LIST& made) {
    // A use count of zero means that no domain or other holder took the entry. Null and already
    // lost entries are skipped, and the list is emptied afterwards so that it keeps no pointers to
    // lost entities.
    for (int i = 0; i < made.count(); ++i) {
        if (ENTITY* e = made[i]; e != nullptr && !e->is_lost() && e->use_count() == 0) {
            e->lose();
        }
    }
    made.clear();
}

void lose_unused(ENTITY* made) {
    ENTITY_LIST one = list_of({made});
    lose_unused(one);
}

// Answers false for a null surface, one without an equation, or a failed projection. The foot is
// to be read only after a true answer.
bool foot_on_surface(const SURFACE* s, const QOR::position& p, QOR::position* foot) {
    QOR::unit_vector normal;
    return s != nullptr && s->has_equation() &&
           zm_wrap_surface_point_perp(s->equation(), p, foot, &normal, nullptr, nullptr, 0) != 0;
}

bool foot_on_curve(const CURVE* c, const QOR::position& p, QOR::position* foot) {
    QOR::unit_vector tangent;
    return c != nullptr && c->has_equation() &&
           zm_wrap_curve_point_perp(c->equation(), p, foot, &tangent, nullptr, nullptr, 0) != 0;
}

bool on_all(const QOR::position& p, std::initializer_list<ENTITY*> surfaces) {
    ENTITY_LIST list = list_of(surfaces);
    return zm_pos_on_all_surfaces(p, list, 1) != 0;
}

// Null surfaces and a null vertex give null here, so callers can hand in the result of surface_at
// unchecked. A curve that comes back belongs to the caller, who must pass it to a domain or lose
// it.
CURVE* intersect_near(SURFACE* a, SURFACE* b, VERTEX* w, double tol) {
    CURVE* curve = nullptr;
    if (a == nullptr || b == nullptr || w == nullptr ||
        zm_intersect_surfaces_near_vertex(a, b, curve, w, tol) == 0) {
        return nullptr;
    }
    return curve;
}

APOINT* cross_near(CURVE* a, CURVE* b, VERTEX* w, double tol) {
    APOINT* point = nullptr;
    if (zm_intersect_curves_near_vertex(a, b, point, w, tol) == 0) {
        return nullptr;
    }
    return point;
}

// The least movement tolerance of the vertex's edges; `fallback` when no
// edge has one. Edges without a geometry-building attribute have none (a
// negative tolerance would shrink the search to nothing).
double edge_movement_tol(VERTEX* w, double fallback) {
    ENTITY_LIST edges;
    zm_get_edges_around_vertex(w, edges);
    // The value -1 stands for "none found yet". Edge tolerances of -1, 0.02 and 0.005 give 0.005,
    // while a tolerance of exactly 0 counts as a real one and wins over larger ones.
    double least = -1.0;
    for (int i = 0; i < edges.count(); ++i) {
        ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a =
            is_EDGE(edges[i]) ? find_edge_geombuild_attrib(static_cast<EDGE*>(edges[i])) : nullptr;
        const double t = a == nullptr ? -1.0 : a->edge_movemnt_tol();
        if (t >= 0.0 && (least < 0.0 || t < least)) {
            least = t;
        }
    }
    return least < 0.0 ? fallback : least;
}

// An index past the end or an entry of another type gives null. A negative index is not caught, so
// the caller must keep i at 0 or above.
SURFACE* surface_at(const ENTITY_LIST& list, int i) {
    return i < list.count() && is_SURFACE(list[i]) ? static_cast<SURFACE*>(list[i]) : nullptr;
}

CURVE* curve_at(const ENTITY_LIST& list, int i) {
    return i < list.count() && is_CURVE(list[i]) ? static_cast<CURVE*>(list[i]) : nullptr;
}

QOR::position place_of(const ZM_UVertSnap* v) {
    VERTEX* w = v->owner_vertex();
    return w == nullptr ? QOR::position() : zm_get_vertex_position(w);
}

}  // namespace

// -------- the vertex node's side --------

void zm_intersect_surface_pairs(VERTEX* vertex, ENTITY_LIST& surfaces, ENTITY_LIST& curves,
                                double tol) {
    // Tries each unordered pair once: three surfaces give (0,1), (0,2) and (1,2). A pair that
    // yields no curve is passed over, so the result may hold fewer curves than there are pairs,
    // and its order does not tell which pair a curve came from. The curves are added to the
    // caller's list, and the caller has to lose those it does not hand on.
    for (int i = 0; i < surfaces.count(); ++i) {
        for (int j = i + 1; j < surfaces.count(); ++j) {
            SURFACE* a = surface_at(surfaces, i);
            SURFACE* b = surface_at(surfaces, j);
            if (a == nullptr || b == nullptr) {
                continue;
            }
            // A context of its own at the defaults: nothing is written back.
            ZM_Snap_Solver defaults(nullptr);
            ZM_Trans unused;
            // A pair that the default solver would move together gets no curve. The transform it
            // reports is dropped, as only the answer matters here.
            if (defaults.snap_to_surface(a, b, &unused) == SNAP_MOVED) {
                continue;
            }
            if (CURVE* curve = intersect_near(a, b, vertex, tol)) {
                curves.add(curve);
            }
        }
    }
}

// Reads the last two surfaces of the domain: indices 0 and 1 of two, indices 2 and 3 of four. With
// fewer than two, both results are null and the answer is false, which also keeps n - 2 from going
// negative.
bool ZM_UVertSnap::curve_surfaces(SURFACE*& a, SURFACE*& b) const {
    const ENTITY_LIST& surfaces = domain_.surfaces();
    const int n = surfaces.count();
    a = n >= 2 ? surface_at(surfaces, n - 2) : nullptr;
    b = n >= 2 ? surface_at(surfaces, n - 1) : nullptr;
    return a != nullptr && b != nullptr;
}

// Meets the surfaces pairwise in curves, then the curves pairwise in points, and takes the first
// point that lies on all the surfaces. Only then is the domain changed, and it is given the whole
// list of curves, not just the two that crossed. On a 0 answer the domain is as it was and the
// curves made here are lost.
int ZM_UVertSnap::intersect_to_point(ENTITY_LIST& surfaces, double tol) {
    VERTEX* w = owner_vertex();
    if (w == nullptr) {
        return 0;
    }
    ENTITY_LIST curves;
    zm_intersect_surface_pairs(w, surfaces, curves, tol);
    // A point needs two curves to cross, so a single curve is given up at once.
    if (curves.count() < 2) {
        lose_unused(curves);
        return 0;
    }
    // The edges can only tighten the search. With tol 0.01, a least edge tolerance of 0.001 gives
    // 0.001, one of 0.05 gives 0.01, and no edge tolerance at all gives tol itself.
    const double cross_tol = std::min(edge_movement_tol(w, tol), tol);
    for (int j = 0; j < curves.count(); ++j) {
        for (int k = j + 1; k < curves.count(); ++k) {
            APOINT* point = cross_near(curve_at(curves, j), curve_at(curves, k), w, cross_tol);
            if (point == nullptr) {
                continue;
            }
            if (zm_pos_on_all_surfaces(point->coords(), surfaces, 1) != 0) {
                ENTITY_LIST points = list_of({point});
                update_domain(DOMAIN_POINT, &surfaces, &curves, &points);
                return 1;
            }
            lose_unused(point);
        }
    }
    lose_unused(curves);
    return 0;
}

// Asks whether the surface can meet the vertex within its present domain, and chooses the method
// by how far that domain is already narrowed. SNAP_HOLDS needs no motion; SNAP_MOVED means that
// out holds the translation to apply to the surface. In the other outcomes out is not written. A
// free domain ends in the default branch as unreachable.
void ZM_UVertSnap::meet_surface(SURFACE* s, int* result, double tol, int may_move, ZM_Trans* out) {
    switch (domain_.get_domain()) {
        case DOMAIN_SURFACE:
            meet_surface_on_surface(s, result, tol, may_move, out);
            return;
        case DOMAIN_CURVE:
            meet_surface_on_curve(s, result, tol, may_move, out);
            return;
        case DOMAIN_POINT: {
            // A fixed point cannot be narrowed further, so the surface has to come to it. The
            // translation runs from the foot to the point: with p at (0,0,1) and its foot g at
            // (0,0,0) it is (0,0,1), which carries g onto p.
            const QOR::position p = place_of(this);
            *result = SNAP_UNREACHABLE;
            QOR::position g;
            if (on_all(p, {s})) {
                *result = SNAP_HOLDS;
            } else if (may_move != 0 && foot_on_surface(s, p, &g) && (p - g).len() < tol) {
                *out = translation(p - g);
                *result = SNAP_MOVED;
            }
            return;
        }
        default:
            *result = SNAP_UNREACHABLE;
            return;
    }
}

void ZM_UVertSnap::meet_surface_on_surface(SURFACE* s, int* result, double tol, int may_move,
                                           ZM_Trans* out) {
    *result = SNAP_UNREACHABLE;
    SURFACE* e = surface_at(domain_.surfaces(), 0);
    VERTEX* w = owner_vertex();
    if (e == nullptr || w == nullptr) {
        return;
    }
    // The curve of both surfaces is tried first because it keeps the vertex one degree of freedom
    // and needs no motion. The point below is settled for only when no such curve is found near
    // the vertex.
    if (CURVE* k = intersect_near(e, s, w, tol)) {
        ENTITY_LIST surfaces = list_of({s});
        ENTITY_LIST curves = list_of({k});
        update_domain(DOMAIN_CURVE, &surfaces, &curves);
        *result = SNAP_HOLDS;
        return;
    }
    QOR::position f;
    QOR::position g;
    // The vertex is dropped onto its own surface at f, and f onto the new surface at g, so the gap
    // is measured from a place the domain allows. Writing the test as a negated "less than" also
    // turns away a gap that is not a number.
    if (may_move == 0 || !foot_on_surface(e, zm_get_vertex_position(w), &f) ||
        !foot_on_surface(s, f, &g) || !((f - g).len() < tol)) {
        return;
    }
    *out = translation(f - g);
    ENTITY_LIST surfaces = list_of({s});
    ENTITY_LIST points = list_of({new (source_file, __LINE__) APOINT(f)});
    update_domain(DOMAIN_POINT, &surfaces, nullptr, &points);
    *result = SNAP_MOVED;
}

// First looks for a common point of the new surface and the two that made the curve, which needs
// no motion. Failing that, it takes the foot f of the vertex on the curve and compares it with its
// foot g on the new surface. The domain becomes the point f only if the gap is small enough for
// one of the two answers.
void ZM_UVertSnap::meet_surface_on_curve(SURFACE* s, int* result, double tol, int may_move,
                                         ZM_Trans* out) {
    *result = SNAP_UNREACHABLE;
    CURVE* k = curve_at(domain_.curves(), 0);
    SURFACE* a = nullptr;
    SURFACE* b = nullptr;
    VERTEX* w = owner_vertex();
    if (k == nullptr || w == nullptr || !curve_surfaces(a, b)) {
        return;
    }
    ENTITY_LIST three = list_of({s, a, b});
    if (intersect_to_point(three, tol) != 0) {
        *result = SNAP_HOLDS;
        return;
    }
    QOR::position f;
    QOR::position g;
    // The curve's foot must also lie on both surfaces that made the curve, otherwise fixing the
    // vertex at f would take it off them.
    if (!foot_on_curve(k, zm_get_vertex_position(w), &f) || !foot_on_surface(s, f, &g) ||
        !on_all(f, {a, b})) {
        return;
    }
    const double d = (f - g).len();
    // Without leave to move, the gap must be under a tenth of resabs; with it, a gap under tol is
    // enough. A gap of half resabs is therefore unreachable when may_move is 0, and even a tiny
    // gap answers SNAP_MOVED with its small translation when may_move is set.
    const bool holds = d < QOR::get_resabs() / 10.0 && may_move == 0;
    const bool moves = !holds && d < tol && may_move != 0;
    if (!holds && !moves) {
        return;
    }
    if (moves) {
        *out = translation(f - g);
    }
    ENTITY_LIST surfaces = list_of({a, b});
    ENTITY_LIST points = list_of({new (source_file, __LINE__) APOINT(f)});
    update_domain(DOMAIN_POINT, &surfaces, nullptr, &points);
    *result = holds ? SNAP_HOLDS : SNAP_MOVED;
}

// -------- narrowing --------

snap ZM_Snap_Solver::narrow_vertex_domain_one(ZM_UVertSnap* v, SURFACE* s) {
    // The one-, two- and three-surface forms start only from a free domain, so a vertex that is
    // already narrowed is never overwritten by them. No distance is tested here: the surface is
    // taken as the domain as it stands.
    if (v->domain().get_domain() != DOMAIN_FREE || s == nullptr) {
        return SNAP_UNREACHABLE;
    }
    ENTITY_LIST surfaces = list_of({s});
    v->update_domain(DOMAIN_SURFACE, &surfaces);
    return SNAP_HOLDS;
}

// Two surfaces narrow to their curve within tol, not the stage's wider
// tolerance: a curve found farther away would carry the vertex off.
snap ZM_Snap_Solver::narrow_vertex_domain_two(ZM_UVertSnap* v, SURFACE* a, SURFACE* b) {
    if (v->domain().get_domain() != DOMAIN_FREE) {
        return SNAP_UNREACHABLE;
    }
    CURVE* k = intersect_near(a, b, v->owner_vertex(), tol);
    if (k == nullptr) {
        return SNAP_UNREACHABLE;
    }
    ENTITY_LIST surfaces = list_of({a, b});
    ENTITY_LIST curves = list_of({k});
    v->update_domain(DOMAIN_CURVE, &surfaces, &curves);
    return SNAP_HOLDS;
}

// Wants a real crossing of the three surfaces first. When none is found, the curve of a and b is
// used and the vertex's foot on it is accepted if it also lies on c. The fallback depends on the
// order of the arguments, since only the pair a and b is tried for the curve.
snap ZM_Snap_Solver::narrow_vertex_domain_three(ZM_UVertSnap* v, SURFACE* a, SURFACE* b,
                                                SURFACE* c) {
    if (v->domain().get_domain() != DOMAIN_FREE) {
        return SNAP_UNREACHABLE;
    }
    ENTITY_LIST three = list_of({a, b, c});
    if (v->intersect_to_point(three, uv_tol()) != 0) {
        return SNAP_HOLDS;
    }
    VERTEX* w = v->owner_vertex();
    CURVE* k = intersect_near(a, b, w, uv_tol());
    if (k == nullptr) {
        return SNAP_UNREACHABLE;
    }
    QOR::position foot;
    // A curve was found, so the vertex is not null here: intersect_near answers null without one.
    // The curve has no holder yet and must be lost when its foot misses c.
    if (!foot_on_curve(k, zm_get_vertex_position(w), &foot) || !on_all(foot, {c})) {
        lose_unused(k);
        return SNAP_UNREACHABLE;
    }
    ENTITY_LIST curves = list_of({k});
    ENTITY_LIST points = list_of({new (source_file, __LINE__) APOINT(foot)});
    v->update_domain(DOMAIN_POINT, &three, &curves, &points);
    return SNAP_HOLDS;
}

snap ZM_Snap_Solver::narrow_vertex_domain(ZM_UVertSnap* v, ENTITY_LIST& surfaces) {
    return v->intersect_to_point(surfaces, uv_tol()) != 0 ? SNAP_HOLDS : SNAP_UNREACHABLE;
}

// More than three surfaces answer what their common point gives: the
// vertex moves only when it is found, and then the answer says so.
snap ZM_Snap_Solver::snap_uv_vertex(ZM_UVertSnap* node, ENTITY_LIST& surfaces) {
    if (node == nullptr) {
        return SNAP_UNREACHABLE;
    }
    // The count chooses the solve. Entries that are not surfaces become null in surface_at, and
    // the solves answer unreachable for them or find no curve.
    switch (surfaces.count()) {
        case 0:
            return SNAP_UNREACHABLE;
        case 1:
            return narrow_vertex_domain_one(node, surface_at(surfaces, 0));
        case 2:
            return narrow_vertex_domain_two(node, surface_at(surfaces, 0), surface_at(surfaces, 1));
        case 3:
            return narrow_vertex_domain_three(node, surface_at(surfaces, 0),
                                              surface_at(surfaces, 1), surface_at(surfaces, 2));
        default:
            return narrow_vertex_domain(node, surfaces);
    }
}

// -------- several surfaces of one node against a vertex --------

snap ZM_Snap_Solver::snap_two_surfaces_to_vertex(ZM_UVertSnap* v, ENTITY_LIST& surfaces,
                                                 double tolerance, ZM_Trans* out) {
    SURFACE* a = surface_at(surfaces, 0);
    SURFACE* b = surface_at(surfaces, 1);
    VERTEX* w = v->owner_vertex();
    // The pair is treated as its curve of intersection near the vertex, and that curve is brought
    // to the vertex's domain. Unless the domain takes k in one of the branches that return
    // directly, it is lost at the end.
    CURVE* k = intersect_near(a, b, w, tolerance);
    if (k == nullptr) {
        return SNAP_UNREACHABLE;
    }
    // This answer remains when the domain is free, or when both feet were found but lie too far
    // apart. A foot that cannot be found gives unreachable instead.
    snap result = SNAP_NO_RULE;
    QOR::position f;
    QOR::position g;
    QOR::position h;
    switch (v->domain().get_domain()) {
        case DOMAIN_POINT: {
            const QOR::position p = place_of(v);
            if (!foot_on_curve(k, p, &f)) {
                result = SNAP_UNREACHABLE;
            } else if ((p - f).len() < tolerance) {
                *out = translation(p - f);
                result = SNAP_MOVED;
            }
            break;
        }
        case DOMAIN_CURVE: {
            CURVE* c = curve_at(v->domain().curves(), 0);
            // A crossing of the pair's curve with the domain's curve fixes the vertex without
            // motion, provided the point lies on both surfaces. Otherwise the vertex is dropped
            // onto the domain's curve at g, and g onto the pair's curve at h; a gap under the
            // tolerance gives the translation g - h, and the domain stays a curve.
            APOINT* x = c == nullptr ? nullptr : cross_near(k, c, w, tolerance);
            if (x != nullptr && on_all(x->coords(), {a, b})) {
                ENTITY_LIST two = list_of({a, b});
                ENTITY_LIST curves = list_of({k});
                ENTITY_LIST points = list_of({x});
                v->update_domain(DOMAIN_POINT, &two, &curves, &points);
                return SNAP_HOLDS;
            }
            lose_unused(x);
            if (c == nullptr || !foot_on_curve(c, zm_get_vertex_position(w), &g) ||
                !foot_on_curve(k, g, &h)) {
                result = SNAP_UNREACHABLE;
            } else if ((g - h).len() < tolerance) {
                *out = translation(g - h);
                result = SNAP_MOVED;
            }
            break;
        }
        case DOMAIN_SURFACE: {
            // The vertex now lies on the pair's curve; the surface it lay on
            // is the one that must meet it.
            SURFACE* e = surface_at(v->domain().surfaces(), 0);
            ENTITY_LIST two = list_of({a, b});
            ENTITY_LIST curves = list_of({k});
            v->update_domain(DOMAIN_CURVE, &two, &curves);
            int met = SNAP_UNREACHABLE;
            // Called with may_move 0, so the answer is a hold or unreachable and out is left
            // alone.
            v->meet_surface(e, &met, tolerance, 0, out);
            return static_cast<snap>(met);
        }
        default:
            break;
    }
    lose_unused(k);
    return result;
}

// Finds the common point of the three surfaces, then the nearest place f that the vertex's domain
// allows, and moves the surfaces so that the point lands on f. The first crossing that lies on all
// three surfaces decides the result: after it, each path returns, and later crossings are not
// tried.
snap ZM_Snap_Solver::snap_three_surfaces_to_vertex(ZM_UVertSnap* v, ENTITY_LIST& surfaces,
                                                   double tolerance, ZM_Trans* out) {
    SURFACE* s[3] = {surface_at(surfaces, 0), surface_at(surfaces, 1), surface_at(surfaces, 2)};
    VERTEX* w = v->owner_vertex();
    ENTITY_LIST curves;
    for (auto [i, j] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
        if (CURVE* k = intersect_near(s[i], s[j], w, tolerance)) {
            curves.add(k);
        }
    }
    if (curves.count() == 0) {
        return SNAP_UNREACHABLE;
    }
    for (int j = 0; j < curves.count(); ++j) {
        for (int k = j + 1; k < curves.count(); ++k) {
            APOINT* x = cross_near(curve_at(curves, j), curve_at(curves, k), w, tolerance);
            if (x == nullptr) {
                continue;
            }
            if (!on_all(x->coords(), {s[0], s[1], s[2]})) {
                lose_unused(x);
                continue;
            }
            // The position is copied out before the point is lost, as the point must not be read
            // afterwards.
            const QOR::position at = x->coords();
            lose_unused(x);
            QOR::position f;
            bool found = false;
            switch (v->domain().get_domain()) {
                case DOMAIN_SURFACE:
                    found = foot_on_surface(surface_at(v->domain().surfaces(), 0), at, &f);
                    break;
                case DOMAIN_CURVE:
                    found = foot_on_curve(curve_at(v->domain().curves(), 0), at, &f);
                    break;
                case DOMAIN_POINT:
                    f = place_of(v);
                    found = true;
                    break;
                default:
                    lose_unused(curves);
                    return SNAP_NO_RULE;
            }
            if (!found) {
                lose_unused(curves);
                return SNAP_UNREACHABLE;
            }
            // With the common point at (1,0,0), f at (1,0,0.002) and a tolerance of 0.01, the gap
            // of 0.002 passes and the translation is (0,0,0.002).
            if (!((f - at).len() < tolerance)) {
                lose_unused(curves);
                return SNAP_NO_RULE;
            }
            // A vertex already fixed keeps its own point entity; for a surface or curve domain a
            // new one is made at f. The answer is SNAP_MOVED even when the translation comes out
            // as zero.
            APOINT* fixed = v->domain().get_domain() == DOMAIN_POINT ? v->domain().get_apoint()
                                                                     : new (source_file, __LINE__)
                                                                           APOINT(f);
            ENTITY_LIST points = list_of({fixed});
            v->update_domain(DOMAIN_POINT, &surfaces, &curves, &points);
            *out = translation(f - at);
            return SNAP_MOVED;
        }
    }
    lose_unused(curves);
    return SNAP_UNREACHABLE;
}
