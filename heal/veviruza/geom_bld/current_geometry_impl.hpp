#pragma once
// The current geometry of an entity as the value kind an operation works
// on, read through the geometry accessors.

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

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
