#include "platform/repair/geometry_repairs.hpp"

#include "platform/repair/repair_checks.hpp"

outcome api_trim_body_faces(ENTITY* entity) {
    return usable_entity_outcome(entity);
}

outcome api_heal_overlaps_at_knife(BODY* body, double) {
    return usable_entity_outcome(body);
}

outcome api_fix_torus_sphere_loops(BODY* body) {
    return usable_entity_outcome(body);
}

outcome api_fix_torus_sphere_loops_unstitched(ENTITY_LIST&, double) {
    return outcome();
}

outcome api_fix_curve_geometry(ENTITY_LIST&, double, int, double, int, int, int, double) {
    return outcome();
}

ENTITY_LIST optimize_precision_datax(ENTITY*, ENTITY_LIST*, int, double) {
    return ENTITY_LIST();
}
