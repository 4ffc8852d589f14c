/*
 * Settles vertices by projection, first onto the curve of an adjoining edge and failing that onto
 * the surface of one adjoining face. The driver at the end walks the body's vertices, and the face
 * step picks a face, works out how far the vertex may move and hands both to the projection
 * itself. The edge step reads marks left on the edges, so edge curves have to be rebuilt before it
 * finds any to use. A vertex within resabs of its target keeps its point and still counts as
 * settled.
 */
#include <algorithm>
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/geom_bld/vertex_place.hpp"
#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/cone.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

SURFACE* analytic_surface(FACE* f) {
    SURFACE* s = f == nullptr ? nullptr : zm_get_face_geometry(f);
    return s != nullptr && s->has_equation() && !is_SPLINE(s) ? s : nullptr;
}

// Counts over every loop, so the edges of holes weigh in as well. The face must not be null; the
// caller has ruled that out through analytic_surface.
int coedge_count(FACE* f) {
    int n = 0;
    for (LOOP* l = f->loop(); l != nullptr; l = l->next()) {
        n += l->coedge_count();
    }
    return n;
}

// The apex of a true cone (not a cylinder); false for anything else.
bool cone_apex(const SURFACE* s, QOR::position& apex) {
    if (!is_CONE(s)) {
        return false;
    }
    const cone& c = static_cast<const CONE*>(s)->equation();
    // A cylinder is a cone whose sine is zero, and it has no apex to compute.
    if (std::fabs(c.sine_angle()) < QOR::get_resnor()) {
        return false;
    }
    zm_cone_apex(&apex, c);
    return true;
}

// The equation test comes last so that the caller can use the curve without checking it again.
bool edge_settles_vertex(EDGE* e) {
    return e != nullptr && zm_is_analytic_analytic_edge(e) != 0 &&
           zm_is_geombuild_computed(e) != 0 && zm_is_healing_required(e) == 0 &&
           zm_get_edge_geometry(e) != nullptr && zm_get_edge_geometry(e)->has_equation();
}

// How far the vertex may move onto a face: no limit when every edge
// between two faces around it joins two faces of one surface; otherwise the
// smallest movement tolerance of its edges, or, when none of them carries
// one, its own rebuild tolerance.
double movement_limit(VERTEX* v, ENTITY_LIST& edges) {
    bool all_on_one_surface = true;
    double limit = -1.0;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e == nullptr) {
            continue;
        }
        // Edges without two faces leave the flag alone, so a vertex with no two-face edge ends up
        // without a limit.
        if (zm_is_edge_between_two_faces(e) != 0 && zm_edge_faces_share_surface(e) == 0) {
            all_on_one_surface = false;
        }
        ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = find_edge_geombuild_attrib(e);
        const double m = a == nullptr ? -1.0 : a->edge_movemnt_tol();
        // A negative value means no tolerance. Edges giving -1, 0.02 and 0.005 yield 0.005; a
        // tolerance of 0 counts and forbids any move beyond resabs.
        if (m >= 0.0 && (limit < 0.0 || m < limit)) {
            limit = m;
        }
    }
    if (all_on_one_surface) {
        return -1.0;
    }
    return limit >= 0.0 ? limit : zm_vertex_geombuild_tol(v);
}

}  // namespace

int zm_project_vertex_to_edge_curve(VERTEX* vertex) {
    if (vertex == nullptr || vertex->geometry() == nullptr) {
        return 0;
    }
    ENTITY_LIST edges;
    zm_get_edges_around_vertex(vertex, edges);
    const QOR::position p = zm_get_vertex_position(vertex);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (!edge_settles_vertex(e)) {
            continue;
        }
        QOR::position foot;
        QOR::unit_vector tangent;
        double t = 0.0;
        // The first qualifying edge whose projection succeeds decides; a failed projection only
        // passes the turn to the next edge.
        if (zm_wrap_curve_point_perp(zm_get_edge_geometry(e)->equation(), p, &foot, &tangent,
                                     nullptr, &t, 0) == 0) {
            continue;
        }
        if (QOR::distance(foot, p) > QOR::get_resabs()) {
            zm_set_vertex_geometry(vertex, new APOINT(foot));
        }
        return 1;
    }
    return 0;
}

int zm_project_vertex_to_face(VERTEX* vertex, FACE* face, double limit) {
    SURFACE* s = face == nullptr ? nullptr : zm_get_face_geometry(face);
    if (vertex == nullptr || vertex->geometry() == nullptr || s == nullptr || !s->has_equation()) {
        return 0;
    }
    const QOR::position p = zm_get_vertex_position(vertex);
    QOR::position foot;
    QOR::unit_vector normal;
    QOR::par_pos uv;
    if (zm_wrap_surface_point_perp(s->equation(), p, &foot, &normal, nullptr, &uv, 0) == 0) {
        return 0;
    }
    QOR::position apex;
    // The apex replaces the ordinary foot but not the limit: with a vertex tolerance of 0.01 and
    // an apex 0.004 away, the move is 0.004 and is still refused under a limit of 0.003.
    if (cone_apex(s, apex) && QOR::distance(apex, p) < zm_vertex_geombuild_tol(vertex)) {
        foot = apex;
    }
    const double d = QOR::distance(foot, p);
    // Tested before the limit, so a vertex already on the surface is settled even when the limit
    // is 0.
    if (d <= QOR::get_resabs()) {
        return 1;
    }
    // The small margin makes a limit that rounding left just below zero count as zero, not as
    // unlimited.
    if (limit > -QOR::get_resnor() && d > limit) {
        return 0;
    }
    zm_set_vertex_geometry(vertex, new APOINT(foot));
    return 1;
}

int zm_project_vertex_to_best_face(VERTEX* vertex) {
    if (vertex == nullptr) {
        return 0;
    }
    ENTITY_LIST faces;
    zm_get_faces_around_vertex(vertex, faces);
    FACE* best = nullptr;
    int most = -1;
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (analytic_surface(f) == nullptr) {
            continue;
        }
        const int n = coedge_count(f);
        // On a tie the face found first stays, so the choice depends on the order of the list.
        if (n > most) {
            best = f;
            most = n;
        }
    }
    if (best == nullptr) {
        return 0;
    }
    ENTITY_LIST edges;
    zm_get_edges_around_vertex(vertex, edges);
    return zm_project_vertex_to_face(vertex, best, movement_limit(vertex, edges));
}

void zm_project_vertices(BODY* body, ntq_geombld_options& counters) {
    if (body == nullptr) {
        return;
    }
    ENTITY_LIST vertices;
    get_entities_of_type(VERTEX_TYPE, body, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        if (v == nullptr || v->is_lost() || zm_is_geombuild_computed(v) != 0) {
            continue;
        }
        if (zm_project_vertex_to_edge_curve(v) != 0 || zm_project_vertex_to_best_face(v) != 0) {
            ++counters.vertices_projected;
        }
    }
}
