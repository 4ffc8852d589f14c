#pragma once
// The current geometry of an entity as the value kind an operation works
// on, read through the geometry accessors.

#include <algorithm>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/intersect/edge_fit.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/geometry_samples.hpp"

// The edge's current curve when it is an intcurve; null for another kind or
// none.
inline const intcurve* zm_edge_intcurve(EDGE* edge) {
    CURVE* c = edge == nullptr ? nullptr : zm_get_edge_geometry(edge);
    if (c == nullptr || !c->has_equation() || c->equation().type() != curve_type::intcurve) {
        return nullptr;
    }
    return &static_cast<const intcurve&>(c->equation());
}

// The face's current surface when it is a spline; null for another kind or
// none.
inline const spline* zm_face_spline(FACE* face) {
    SURFACE* s = face == nullptr ? nullptr : zm_get_face_geometry(face);
    if (s == nullptr || !s->has_equation() || !SUR_is_spline(&s->equation())) {
        return nullptr;
    }
    return &static_cast<const spline&>(s->equation());
}

// The largest distance of the edge's curve from the surface, as the entity
// checker measures it; -1 when it cannot be measured.
inline double zm_edge_surface_gap(EDGE* edge, const surface& s) {
    double gap = -1.0;
    if (trapped_call([&] { gap = edge_curve_surface_deviation(edge, s, QOR::get_resabs()); }) ==
        0) {
        return -1.0;
    }
    return gap;
}

// Whether every edge of the face lies on the surface `now` no farther than
// on `before` or than its tolerance: a new surface for the face must not
// open a gap at an edge.
inline bool zm_face_edges_stay_on(FACE* face, const surface& before, const surface& now) {
    ENTITY_LIST edges;
    get_edges(face, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        const double gap = zm_edge_surface_gap(e, now);
        if (gap < 0.0 || gap > std::max(zm_edge_surface_gap(e, before), edge_tolerance(e))) {
            return false;
        }
    }
    return true;
}

// Sets the edge's curve and keeps the edge's recorded parameter range where
// the new curve runs over it in the same parameters (the same spline, cut or
// rebuilt): the coedges' pcurves follow that range, and a range found again
// from the vertices could differ from it.
inline void zm_set_edge_curve_keeping_range(EDGE* edge, CURVE* c) {
    const bool recorded = edge->has_stored_param_range();
    const QOR::interval range = edge->param_range();
    zm_set_edge_geometry(edge, c);
    if (!recorded || c == nullptr || !c->has_equation()) {
        return;
    }
    const QOR::interval own = edge->sense() == FORWARD ? range : -range;
    const QOR::interval natural = c->equation().param_range();
    const double margin = QOR::get_resabs();
    if (own.low() >= natural.low() - margin && own.high() <= natural.high() + margin) {
        edge->set_param_range(range);
    }
}
