#include "platform/repair/edge_repairs.hpp"

#include "platform/repair/repair_checks.hpp"

edge_selector_base::~edge_selector_base() = default;

outcome optimize_two_edge_vertices(ENTITY* entity, double, ENTITY_LIST*, int, double, double) {
    return usable_entity_outcome(entity);
}

EDGE* optimize_two_edge_vertex(VERTEX*, double, double, edge_selector_base*, double, double,
                               double) {
    return nullptr;
}

int heal_coincident_edges(ENTITY*, double, int, int, double) {
    return 0;
}

outcome api_fix_edge_param_range(ENTITY* entity) {
    return usable_entity_outcome(entity);
}

outcome api_heal_edge_edge_intersection(ENTITY_LIST&, double, int&, double) {
    return outcome();
}

outcome api_fix_bad_edge(EDGE* edge) {
    return usable_entity_outcome(edge);
}
