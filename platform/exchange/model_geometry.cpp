#include "platform/exchange/internal/model_geometry_impl.hpp"

namespace exchange_internal {

SURFACE* make_surface_entity(const surface&) {
    return new SURFACE;
}
CURVE* make_curve_entity(const curve&) {
    return new CURVE;
}
PCURVE* make_pcurve_entity(const pcurve&) {
    return new PCURVE;
}

const surface* surface_of(const SURFACE*) {
    return nullptr;
}
const curve* curve_of(const CURVE*) {
    return nullptr;
}
const pcurve* pcurve_of(const PCURVE*) {
    return nullptr;
}

}  // namespace exchange_internal
