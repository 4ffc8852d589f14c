#include "platform/toputil/sliver_faces.hpp"

#include "platform/kernel/kernel_errors.hpp"

outcome api_detect_sliver_faces(ENTITY* entity, ENTITY_LIST&, ENTITY_LIST&, double, double, int,
                                int, double) {
    if (entity == nullptr || entity->is_lost()) {
        return outcome(kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    }
    return outcome();
}

int remove_sliver_face(FACE*, double, double, int, int, int, QOR::optional<int>, double) {
    return 0;
}

bool calculate_area_topt(FACE*, double&) {
    return false;
}
