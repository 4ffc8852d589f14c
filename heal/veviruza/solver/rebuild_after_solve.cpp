#include "heal/veviruza/solver/rebuild_after_solve.hpp"

#include <algorithm>
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/geom_bld/curve_check.hpp"
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/solver/rebuild_after_solve";

// Samples along an edge when its distance from its faces is measured.
constexpr int fit_samples = 8;

// An edge of two coedges with one surface on both sides: a seam, or an
// edge between faces that share one SURFACE.
bool has_one_surface(EDGE* e) {
    COEDGE* c = e->coedge();
    COEDGE* p = c == nullptr ? nullptr : c->partner_or_null();
    if (p == nullptr || p->partner() != c) {
        return false;
    }
    FACE* f = get_face_of_coedge(c);
    FACE* g = get_face_of_coedge(p);
    return f != nullptr && g != nullptr && (f == g || zm_edge_faces_share_surface(e) != 0);
}

// The curves this step makes again through the settled vertices.
bool is_refittable(EDGE* e) {
    return is_STRAIGHT(e->geometry()) || is_ELLIPSE(e->geometry());
}

// The line through the edge's vertices, running the way its curve runs
// (from the end vertex for a reversed edge); null for vertices that meet.
STRAIGHT* line_through_vertices(EDGE* e) {
    const QOR::position start = zm_get_vertex_position(e->start());
    const QOR::position end = zm_get_vertex_position(e->end());
    const QOR::vector along = e->sense() == REVERSED ? start - end : end - start;
    if (along.is_zero(QOR::get_resabs())) {
        return nullptr;
    }
    return new (source_file, __LINE__)
        STRAIGHT(e->sense() == REVERSED ? end : start, QOR::normalise(along));
}

// The circle through the edge's vertices and the feet on `on` of its old
// circle between them (a third and two thirds round for a closed edge),
// starting at the vertex where the old curve starts and running as it
// runs; null when the points define no circle. Three points of a sphere
// give a circle on it.
ELLIPSE* circle_through_settled_points(EDGE* e, const surface& on) {
    const auto& old = static_cast<const ellipse&>(e->geometry()->equation());
    const QOR::interval range = e->curve_param_range();
    if (std::fabs(old.radius_ratio() - 1.0) > QOR::get_resnor() || range.length() <= 0.0) {
        return nullptr;
    }
    const QOR::position first = old.eval_position(range.start_pt());
    VERTEX* near_first = QOR::distance(zm_get_vertex_position(e->start()), first) <=
                                 QOR::distance(zm_get_vertex_position(e->end()), first)
                             ? e->start()
                             : e->end();
    VERTEX* near_last = near_first == e->start() ? e->end() : e->start();
    const bool closed = e->start() == e->end();
    const double second_at = closed ? 1.0 / 3.0 : 0.5;
    QOR::position points[3] = {zm_get_vertex_position(near_first), {}, {}};
    for (int k = 1; k <= (closed ? 2 : 1); ++k) {
        const QOR::position p =
            old.eval_position(range.start_pt() + range.length() * second_at * k);
        if (zm_wrap_surface_point_perp(on, p, &points[k], nullptr, nullptr, nullptr, 0) == 0) {
            return nullptr;
        }
    }
    if (!closed) {
        points[2] = zm_get_vertex_position(near_last);
    }
    QOR::position centre;
    double radius = 0.0;
    if (!zm_circle_through_three_points(points[0], points[1], points[2], &centre, &radius)) {
        return nullptr;
    }
    const QOR::vector normal = QOR::cross(points[1] - points[0], points[2] - points[1]);
    const QOR::vector major = points[0] - centre;
    if (normal.is_zero(QOR::get_resnor()) || major.is_zero(QOR::get_resabs())) {
        return nullptr;
    }
    return new (source_file, __LINE__) ELLIPSE(centre, QOR::normalise(normal), major, 1.0);
}

// The new curve of the edge: a line for a straight edge, a circle for a
// circular one; null for other curves or when none can be made.
CURVE* curve_on_moved_surface(EDGE* e, FACE* face) {
    if (is_STRAIGHT(e->geometry())) {
        return line_through_vertices(e);
    }
    SURFACE* on = zm_get_face_geometry(face);
    if (is_ELLIPSE(e->geometry()) && on != nullptr && on->has_equation()) {
        return circle_through_settled_points(e, on->equation());
    }
    return nullptr;
}

// Puts the new curve in and keeps it only when the edge then lies on its
// faces closer than before, with every pcurve its faces need; true when
// kept.
bool refit_edge(EDGE* e, double old_deviation) {
    const outcome changed = api_frame(bb_type::trial, [&](outcome& out) {
        CURVE* fresh = curve_on_moved_surface(e, get_face_of_coedge(e->coedge()));
        if (fresh == nullptr) {
            out = kernel_api_failure();
            return;
        }
        zm_set_edge_geometry(e, fresh);
        if (!zm_renew_edge_pcurves(e) || zm_edge_distance_from_faces(e) >= old_deviation) {
            out = kernel_api_failure();
        }
    });
    return changed.ok();
}

// How far the coedge's pcurve lies from its edge at its samples; a large
// value when it cannot be measured there.
double pcurve_distance_from_edge(COEDGE* c) {
    double deviation = -1.0;
    zm_coedge_pcurve_deviation(c, 1, deviation);
    return deviation < 0.0 ? 1.0 : deviation;
}

double edge_tolerance(EDGE* e) {
    return is_TEDGE(e) ? static_cast<TEDGE*>(e)->get_tolerance() : 0.0;
}

// Fits the coedge's pcurve again in a trial frame, kept only when the new
// one lies closer to the edge than `old_deviation`; true when kept.
bool refit_pcurve(COEDGE* c, double old_deviation) {
    const outcome changed = api_frame(bb_type::trial, [&](outcome& out) {
        zm_set_coedge_geometry(c, nullptr);
        if (zm_add_pcurve_to_coedge(c) == 0 || pcurve_distance_from_edge(c) >= old_deviation) {
            out = kernel_api_failure();
        }
    });
    return changed.ok();
}

}  // namespace

double zm_edge_distance_from_faces(EDGE* e) {
    double deviation = -1.0;
    zm_edge_deviation_from_faces(e, fit_samples, 1, deviation);
    return deviation < 0.0 ? 1.0 : deviation;
}

bool zm_rebuild_remakes_edge(EDGE* e) {
    if (e == nullptr || zm_is_analytic_analytic_edge(e) == 0) {
        return false;
    }
    return !has_one_surface(e) || is_refittable(e);
}

zm_fixed_edges::zm_fixed_edges(const ENTITY_LIST& faces) {
    ENTITY_LIST edges;
    for (int i = 0; i < faces.count(); ++i) {
        if (is_FACE(faces[i])) {
            get_entities_of_type(EDGE_TYPE, faces[i], edges);
        }
    }
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        // A straight or circular edge between analytic faces is made again
        // whether its faces keep two surfaces or come to share one.
        if (e == nullptr || (zm_is_analytic_analytic_edge(e) != 0 && is_refittable(e))) {
            continue;
        }
        const double tolerance = edge_tolerance(e);
        edges_.push_back(
            {e, std::max({tolerance, QOR::get_resabs(), zm_edge_distance_from_faces(e)})});
    }
}

bool zm_fixed_edges::hold() const {
    return std::all_of(edges_.begin(), edges_.end(), [](const limit& l) {
        return zm_rebuild_remakes_edge(l.edge) || zm_edge_distance_from_faces(l.edge) <= l.allowed;
    });
}

ENTITY_LIST zm_faces_on_surface(ENTITY* body, const SURFACE* surface) {
    ENTITY_LIST faces;
    if (body == nullptr || surface == nullptr) {
        return faces;
    }
    ENTITY_LIST all;
    get_entities_of_type(FACE_TYPE, body, all);
    for (int i = 0; i < all.count(); ++i) {
        if (zm_get_face_geometry(static_cast<FACE*>(all[i])) == surface) {
            faces.add(all[i]);
        }
    }
    return faces;
}

namespace {

bool move_keeping_fixed_edges(const ENTITY_LIST& faces, QOR::function_ref<void()> move) {
    const zm_fixed_edges fixed(faces);
    const outcome moved = api_frame(bb_type::trial, [&](outcome& out) {
        move();
        if (!fixed.hold()) {
            out = kernel_api_failure();
        }
    });
    return moved.ok();
}

}  // namespace

bool zm_move_surfaces_keeping_fixed_edges(ENTITY* body, const ENTITY_LIST& surfaces,
                                          QOR::function_ref<void()> move) {
    ENTITY_LIST faces;
    for (int i = 0; i < surfaces.count(); ++i) {
        faces.add(zm_faces_on_surface(body, static_cast<SURFACE*>(surfaces[i])));
    }
    return move_keeping_fixed_edges(faces, move);
}

bool zm_move_surface_keeping_fixed_edges(ENTITY* body, SURFACE* surface,
                                         QOR::function_ref<void()> move) {
    return move_keeping_fixed_edges(zm_faces_on_surface(body, surface), move);
}

bool zm_move_surface_keeping_fixed_edges(FACE* face, QOR::function_ref<void()> move) {
    ENTITY_LIST faces = zm_faces_on_surface(zm_find_owner_body(face), zm_get_face_geometry(face));
    faces.add(face);
    return move_keeping_fixed_edges(faces, move);
}

void zm_refit_edges_on_one_surface(ENTITY* entity, ntq_geombld_options& counters) {
    if (entity == nullptr) {
        return;
    }
    ENTITY_LIST edges;
    get_entities_of_type(EDGE_TYPE, entity, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e == nullptr || e->geometry() == nullptr || !has_one_surface(e)) {
            continue;
        }
        const double old_deviation = zm_edge_distance_from_faces(e);
        if (old_deviation <= QOR::get_resabs()) {
            continue;
        }
        if (!is_refittable(e)) {
            continue;
        }
        if (refit_edge(e, old_deviation)) {
            ++counters.edges_reintersected;
            zm_set_geombuild_computed(e, 1);
        } else {
            ++counters.edges_failed;
        }
    }
}

void zm_refit_pcurves_off_their_edges(ENTITY* entity) {
    if (entity == nullptr) {
        return;
    }
    ENTITY_LIST coedges;
    get_entities_of_type(COEDGE_TYPE, entity, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        FACE* face = c == nullptr ? nullptr : get_face_of_coedge(c);
        SURFACE* s = face == nullptr ? nullptr : zm_get_face_geometry(face);
        // Spline surfaces never move, and their pcurves define the faces.
        if (s == nullptr || is_SPLINE(s) || c->edge() == nullptr ||
            zm_get_coedge_geometry(c) == nullptr) {
            continue;
        }
        const double deviation = pcurve_distance_from_edge(c);
        if (deviation > std::max(QOR::get_resabs(), edge_tolerance(c->edge()))) {
            refit_pcurve(c, deviation);
        }
    }
}
