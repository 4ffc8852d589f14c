/*
 * Wraps surface, curve and pcurve values in kernel entities and gives back a pointer to the
 * equation an entity holds.
 */
#include "platform/exchange/internal/model_geometry_impl.hpp"

#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"

namespace exchange_internal {

SURFACE* make_surface_entity(const surface& value) {
    return make_surface(value);
}
CURVE* make_curve_entity(const curve& value) {
    return make_curve(value);
}
PCURVE* make_pcurve_entity(const pcurve& value) {
    return new PCURVE(value);
}

// Null means either no entity or an entity without an equation, so callers need one test; no copy
// is made here.
const surface* surface_of(const SURFACE* entity) {
    return entity != nullptr && entity->has_equation() ? &entity->equation() : nullptr;
}
const curve* curve_of(const CURVE* entity) {
    return entity != nullptr && entity->has_equation() ? &entity->equation() : nullptr;
}
const pcurve* pcurve_of(const PCURVE* entity) {
    return entity != nullptr && entity->has_equation() ? &entity->equation() : nullptr;
}

}  // namespace exchange_internal
