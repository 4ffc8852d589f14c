#include "heal/veviruza/solver/uv_snapper.hpp"

#include "heal/veviruza/solver/graph_node.hpp"
#include "platform/kernel/entity.hpp"
#include "platform/kernel/topology.hpp"

ZM_UV_Analytic_Snapper::ZM_UV_Analytic_Snapper(BODY* body) : body_(body) {}

// Not performed until the graph builder exists; see the header.
int ZM_UV_Analytic_Snapper::init() {
    return 0;
}

int ZM_UV_Analytic_Snapper::analyze() {
    return 0;
}

int ZM_UV_Analytic_Snapper::calculate() {
    return 0;
}

int ZM_UV_Analytic_Snapper::group_clusters() {
    return 0;
}

void ZM_UV_Analytic_Snapper::clean_snapper() {}

void ZM_UV_Analytic_Snapper::add_to_list(ENTITY_LIST& list) const {
    list.add(body_);
}

void ZM_UV_Analytic_Snapper::copy_from(ENTITY_LIST& list, const ZM_UV_Analytic_Snapper& other) {
    body_ = zm_graph_index_of(list, other.body_);
}

void ZM_UV_Analytic_Snapper::fix_from_array(int count, ENTITY** array) {
    body_ =
        static_cast<BODY*>(entity_from_index(array, count, pointer_as_index(body_), 1, BODY_TYPE));
}

void ZM_UV_Analytic_Snapper::restore_arcs_nodes() {
    body_ = persistence::index_pointer<BODY>(-1);
}
