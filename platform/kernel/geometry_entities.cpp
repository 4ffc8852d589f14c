#include "platform/kernel/geometry_entities.hpp"

#include "platform/kernel/model_dump.hpp"

ENTITY_DEFINE(SURFACE, ENTITY, SURFACE_TYPE, 1, "surface")
ENTITY_DEFINE(CURVE, ENTITY, CURVE_TYPE, 1, "curve")
ENTITY_DEFINE(PCURVE, ENTITY, PCURVE_TYPE, 1, "pcurve")
ENTITY_DEFINE(APOINT, ENTITY, APOINT_TYPE, 1, "point")

void SURFACE::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
}

bool CURVE::param_of(const QOR::position&, double&) const {
    return false;
}

void CURVE::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
}

void PCURVE::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
}

void APOINT::set_coords(const QOR::position& p) {
    backup();
    coords_ = p;
}

void APOINT::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("coords", coords_);
}
