#pragma once
// The bridge between geometry values and the kernel's geometry entities:
// making an entity that holds a value, and reading the value an entity
// holds (null when it holds none).

#include "platform/exchange/internal/engine_geometry_impl.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/kernel/geometry_entities.hpp"

namespace exchange_internal {

SURFACE* make_surface_entity(const surface& value);
CURVE* make_curve_entity(const curve& value);
PCURVE* make_pcurve_entity(const pcurve& value);

const surface* surface_of(const SURFACE* entity);
const curve* curve_of(const CURVE* entity);
const pcurve* pcurve_of(const PCURVE* entity);

}  // namespace exchange_internal
