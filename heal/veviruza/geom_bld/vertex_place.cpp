#include "heal/veviruza/geom_bld/vertex_place.hpp"

#include <algorithm>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/intersect/intersections.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

// Two curves this close to parallel at the vertex touch rather than cross:
// their intersection point is not defined well enough to place a vertex.
double tangent_limit() {
    return 1e5 * QOR::get_resabs();
}

const curve* curve_of(ENTITY* e) {
    auto* c = static_cast<CURVE*>(e);
    return c != nullptr && c->has_equation() ? &c->equation() : nullptr;
}

// The unit tangents of the two curves at the feet of the point; false when
// either projection fails.
bool tangents_at(const curve& a, const curve& b, const QOR::position& p, QOR::unit_vector& ta,
                 QOR::unit_vector& tb) {
    QOR::position foot;
    double t = 0.0;
    return zm_wrap_curve_point_perp(a, p, &foot, &ta, nullptr, &t, 0) != 0 &&
           zm_wrap_curve_point_perp(b, p, &foot, &tb, nullptr, &t, 0) != 0;
}

bool curves_cross_at(const curve& a, const curve& b, const QOR::position& p) {
    QOR::unit_vector ta;
    QOR::unit_vector tb;
    return tangents_at(a, b, p, ta, tb) && QOR::cross(ta, tb).len() >= tangent_limit();
}

// The hits of the two curves inside the box; none when the intersection
// failed.
curve_curve_int* hits_in_box(const curve& a, const curve& b, const QOR::box& region,
                             const intersect_options& options) {
    curve_curve_int* hits = nullptr;
    api_frame(bb_type::trial, [&] { hits = int_cur_cur(a, b, region, options); });
    return hits;
}

// Whether the surface comes near enough to the point to carry a curve that
// passes within `reach` of it: a curve on both surfaces with a point within
// reach lies on each surface within its fit, which is far below the reach.
// Both projections cost little beside a surface intersection, which on
// surfaces that pass nowhere near the vertex would only find curves to be
// refused.
bool passes_near(const surface& s, const QOR::position& p, double reach) {
    QOR::position foot;
    return zm_wrap_surface_point_perp(s, p, &foot, nullptr, nullptr, nullptr, 0) != 0 &&
           QOR::distance(foot, p) <= 2.0 * reach;
}

void move_vertex(VERTEX* v, const QOR::position& p) {
    zm_set_vertex_geometry(v, new APOINT(p));
}

// The hit the vertex takes from one pair of curves, if any: of several, the
// nearest within tol that lies on every edge curve; a single one when it
// lies on every edge curve.
bool place_from_hits(VERTEX* v, const QOR::position& p, curve_curve_int* hits, ENTITY_LIST& edges,
                     double tol) {
    if (hits == nullptr) {
        return false;
    }
    if (hits->next == nullptr) {
        if (zm_pos_on_all_edge_curves(hits->int_point, edges, 0) == 0) {
            return false;
        }
        move_vertex(v, hits->int_point);
        return true;
    }
    double limit = 10.0 * tol;
    bool placed = false;
    for (curve_curve_int* h = hits; h != nullptr; h = h->next) {
        const double m = QOR::distance(h->int_point, p);
        if (m < tol && m < limit && zm_pos_on_all_edge_curves(h->int_point, edges, 0) != 0) {
            move_vertex(v, h->int_point);
            limit = m;
            placed = true;
        }
    }
    return placed;
}

// Whether two of the curves only touch at the point, or there are too few to
// cross: then the faces round the vertex must supply a crossing curve. Where
// the edge curves cross but not at an acceptable point, the faces' curves
// would cross them there as well, and intersecting every face pair round the
// vertex costs far more than the edge curves.
bool curves_touch_at(ENTITY_LIST& curves, const QOR::position& p) {
    const int count = curves.count();
    if (count < 2) {
        return true;
    }
    for (int n = 0; n < count; ++n) {
        for (int d = n + 1; d < count; ++d) {
            const curve* a = curve_of(curves[n]);
            const curve* b = curve_of(curves[d]);
            QOR::unit_vector ta;
            QOR::unit_vector tb;
            if (a != nullptr && b != nullptr && tangents_at(*a, *b, p, ta, tb) &&
                QOR::cross(ta, tb).len() < tangent_limit()) {
                return true;
            }
        }
    }
    return false;
}

// The surfaces of the analytic faces round the vertex that share no edge
// meet in curves that may cross the edge curves where those only touch
// each other. Each curve found is appended to `curves` and to `added`.
void add_face_pair_curves(VERTEX* v, ENTITY_LIST& curves, ENTITY_LIST& added, double tol) {
    ENTITY_LIST faces;
    zm_get_non_spline_faces_around_vertex(v, faces);
    for (int j = 0; j < faces.count(); ++j) {
        auto* fj = static_cast<FACE*>(faces[j]);
        for (int k = j + 1; fj != nullptr && k < faces.count(); ++k) {
            auto* fk = static_cast<FACE*>(faces[k]);
            if (fk == nullptr || zm_has_shared_edge_on_face(fj, fk) != 0) {
                continue;
            }
            CURVE* found = nullptr;
            if (zm_intersect_surfaces_near_vertex(fj->geometry(), fk->geometry(), found, v, tol) !=
                0) {
                curves.add(found);
                added.add(found);
            }
        }
    }
}

}  // namespace

int zm_vertex_from_curve_intersections(VERTEX* vertex, ENTITY_LIST& edges, ENTITY_LIST& curves,
                                       double tol, int added_only) {
    if (vertex == nullptr || vertex->geometry() == nullptr) {
        return 0;
    }
    const QOR::position p = zm_get_vertex_position(vertex);
    const QOR::box region = zm_make_point_box(p, 20.0 * tol);
    const int count = curves.count();
    for (int n = 0; n < count; ++n) {
        const curve* a = curve_of(curves[n]);
        const int from = added_only != 0 ? std::max(edges.count(), n + 1) : n + 1;
        for (int d = from; a != nullptr && d < count; ++d) {
            const curve* b = curve_of(curves[d]);
            if (b == nullptr || !curves_cross_at(*a, *b, p)) {
                continue;
            }
            curve_curve_int* hits = hits_in_box(*a, *b, region, intersect_options{});
            const bool placed = place_from_hits(vertex, p, hits, edges, tol);
            sweep_curve_curve_ints(hits);
            if (placed) {
                return 1;
            }
        }
    }
    return 0;
}

int zm_intersect_surfaces_near_vertex(SURFACE* s1, SURFACE* s2, CURVE*& out, VERTEX* vertex,
                                      double tol) {
    out = nullptr;
    if (s1 == nullptr || s2 == nullptr || !s1->has_equation() || !s2->has_equation() ||
        vertex == nullptr) {
        return 0;
    }
    const double b = std::max(zm_vertex_geombuild_tol(vertex), tol);
    const QOR::position p = zm_get_vertex_position(vertex);
    if (!passes_near(s1->equation(), p, b) || !passes_near(s2->equation(), p, b)) {
        return 0;
    }
    surf_surf_int* found = nullptr;
    api_frame(bb_type::trial, [&] {
        intersect_options options;
        options.tolerance = QOR::get_resabs();
        options.first_switch = true;
        found =
            int_surf_surf(s1->equation(), s2->equation(), zm_make_point_box(p, 25.0 * b), options);
    });
    for (surf_surf_int* node = found; node != nullptr && out == nullptr; node = node->next) {
        QOR::position foot;
        QOR::unit_vector tangent;
        double t = 0.0;
        if (node->cur != nullptr &&
            zm_wrap_curve_point_perp(*node->cur, p, &foot, &tangent, nullptr, &t, 0) != 0 &&
            QOR::distance(foot, p) <= b) {
            out = make_curve(*node->cur);
        }
    }
    sweep_surf_surf_ints(found);
    return out != nullptr ? 1 : 0;
}

int zm_intersect_curves_near_vertex(CURVE* c1, CURVE* c2, APOINT*& out, VERTEX* vertex,
                                    double tol) {
    out = nullptr;
    const curve* a = curve_of(c1);
    const curve* b = curve_of(c2);
    if (a == nullptr || b == nullptr || vertex == nullptr) {
        return 0;
    }
    const double reach = std::max(zm_vertex_geombuild_tol(vertex), tol);
    const QOR::position p = zm_get_vertex_position(vertex);
    if (!curves_cross_at(*a, *b, p)) {
        return 0;
    }
    intersect_options options;
    options.tolerance = QOR::get_resabs();
    curve_curve_int* hits = hits_in_box(*a, *b, zm_make_point_box(p, 25.0 * reach), options);
    for (curve_curve_int* h = hits; h != nullptr; h = h->next) {
        if (QOR::distance(h->int_point, p) < reach) {
            out = new APOINT(h->int_point);
            break;
        }
    }
    sweep_curve_curve_ints(hits);
    return out != nullptr ? 1 : 0;
}

void zm_rebuild_vertices_by_intersection(BODY* body, ntq_geombld_options& counters,
                                         double solver_tol) {
    if (body == nullptr) {
        return;
    }
    if (solver_tol < 0.0) {
        const ATTRIB_ZM_AGGR_ANALYTIC* solver = find_aggr_analytic(body);
        if (solver == nullptr) {
            return;
        }
        solver_tol = solver->tol();
    }
    ENTITY_LIST vertices;
    get_entities_of_type(VERTEX_TYPE, body, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        if (v == nullptr || v->is_lost()) {
            continue;
        }
        const double tol = solver_tol > 0.0 ? 5.0 * solver_tol : zm_vertex_geombuild_tol(v);
        ENTITY_LIST all;
        zm_get_edges_around_vertex(v, all);
        ENTITY_LIST chosen;
        ENTITY_LIST curves;
        for (int j = 0; j < all.count(); ++j) {
            auto* e = static_cast<EDGE*>(all[j]);
            if (e != nullptr && zm_is_analytic_analytic_edge(e) != 0 &&
                zm_is_geombuild_computed(e) != 0 && zm_is_healing_required(e) == 0) {
                chosen.add(e);
                curves.add(zm_get_edge_geometry(e));
            }
        }
        if (chosen.iteration_count() == 0) {
            continue;
        }
        // A vertex already on every chosen curve is where they meet.
        int ok = zm_pos_on_all_edge_curves(zm_get_vertex_position(v), chosen, 0);
        if (ok == 0) {
            ok = zm_vertex_from_curve_intersections(v, chosen, curves, tol, 0);
        }
        if (ok == 0 && curves_touch_at(curves, zm_get_vertex_position(v))) {
            ENTITY_LIST added;
            add_face_pair_curves(v, curves, added, tol);
            if (added.iteration_count() > 0) {
                ok = zm_vertex_from_curve_intersections(v, chosen, curves, tol, 1);
            }
            for (int j = 0; j < added.count(); ++j) {
                if (ENTITY* c = added[j]) {
                    c->lose();
                }
            }
        }
        if (ok != 0 && chosen.iteration_count() == all.iteration_count()) {
            zm_set_geombuild_computed(v, 1);
            ++counters.vertices_intersected;
        }
    }
}
