#include "heal/veviruza/util/entity_box_impl.hpp"

#include <string>

#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"

namespace heal_internal {

namespace {

[[noreturn]] void nothing_to_box(const char* what) {
    sys_error(kernel_api_error_code(kernel_api_error::NO_GEOMETRY),
              std::string("entity box: ") + what + " has no geometry to box");
}

}  // namespace

QOR::box heal_edge_box(EDGE* edge) {
    if (edge == nullptr) {
        nothing_to_box("a missing edge");
    }
    const QOR::box result = get_edge_box(edge);
    if (result.empty()) {
        nothing_to_box("an edge without curve and vertices");
    }
    return result;
}

QOR::box heal_entity_box(ENTITY* entity, const QOR::transf* transform) {
    if (entity == nullptr) {
        nothing_to_box("a missing entity");
    }
    // The kernel answers its empty default box when the geometry gives none;
    // here that is an error, which the callers' trap turns into their own
    // answer for an entity without a box.
    const QOR::box result = get_entity_box(entity, transform);
    if (result.empty()) {
        nothing_to_box(entity->type_name());
    }
    return result;
}

}  // namespace heal_internal
