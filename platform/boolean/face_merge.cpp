#include "platform/boolean/face_merge.hpp"

#include "platform/kernel/kernel_errors.hpp"

namespace {

outcome usable(const ENTITY* entity) {
    if (entity == nullptr || entity->is_lost()) {
        return outcome(kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    }
    return outcome();
}

}  // namespace

outcome api_merge_faces(BODY* body, QOR::optional<int>, merge_edge_callback*, int, double) {
    return usable(body);
}

outcome api_split_edges_at_poles(ENTITY* entity, double) {
    return usable(entity);
}
