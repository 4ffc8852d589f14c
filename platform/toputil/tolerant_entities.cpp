#include "platform/toputil/tolerant_entities.hpp"

#include "platform/kernel/kernel_errors.hpp"

outcome api_make_tolerant_edges_and_vertices(ENTITY* entity, int&, int&, double, int, ENTITY_LIST*,
                                             QOR::optional<int>, split_track_list*, int,
                                             QOR::optional<ENTITY*>, double) {
    if (entity == nullptr || entity->is_lost()) {
        return outcome(kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    }
    return outcome();
}

outcome api_heal_vertex_edge_coincidence(ENTITY* entity, double, double, QOR::optional<int>,
                                         double) {
    if (entity == nullptr || entity->is_lost()) {
        return outcome(kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    }
    return outcome();
}
