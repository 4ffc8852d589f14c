/*
 * Answers for repairs that do no geometric work: functions given a single entity pass it to
 * entity_not_performed, so its state can still turn the answer into a failure, while those given
 * just a list answer without reading it.
 */
#include "platform/repair/geometry_repairs.hpp"

#include "platform/toputil/not_performed.hpp"

outcome api_trim_body_faces(ENTITY* entity) {
    return entity_not_performed(entity, "api_trim_body_faces",
                                "trimming face surfaces to their faces is not built");
}

outcome api_heal_overlaps_at_knife(BODY* body, double) {
    return entity_not_performed(body, "api_heal_overlaps_at_knife",
                                "healing faces folded back at a knife edge is not built");
}

outcome api_fix_torus_sphere_loops(BODY* body) {
    return entity_not_performed(body, "api_fix_torus_sphere_loops",
                                "correcting torus and sphere loop senses is not built");
}

// Null or lost entries in the list do not change the answer, as the list is not looked at.
outcome api_fix_torus_sphere_loops_unstitched(ENTITY_LIST&, double) {
    return not_performed("api_fix_torus_sphere_loops_unstitched",
                         "correcting torus and sphere loop senses is not built");
}

outcome api_fix_curve_geometry(ENTITY_LIST&, double, int, double, int, int, int, double) {
    return not_performed("api_fix_curve_geometry", "repairing edge curves is not built");
}

ENTITY_LIST optimize_precision_datax(ENTITY* entity, ENTITY_LIST*, int, double,
                                     QOR::optional<outcome> status) {
    const outcome answer =
        entity_not_performed(entity, "optimize_precision_datax",
                             "recomputing edge curves from their faces is not built");
    // Without a status the answer is dropped, and an unusable entity then looks the same as
    // unbuilt work: an empty list.
    if (status) {
        status.value() = answer;
    }
    return ENTITY_LIST();
}
