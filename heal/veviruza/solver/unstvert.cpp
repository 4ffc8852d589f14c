/*
 * Drives the two unstable-vertex stages and carries their pointers through copy and restore. The
 * first solver keeps its snapper as a member, so the graph outlives solve; the second makes a
 * local one for each snap and clears it before returning. During a copy, copy_from leaves list
 * indices in the pointer fields, and these are unusable until fix_from_array has run.
 */
#include "heal/veviruza/solver/unstvert.hpp"

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/kernel/entity.hpp"
#include "platform/kernel/topology.hpp"

namespace {

BODY* body_from_index(ENTITY** array, int count, const BODY* index) {
    return static_cast<BODY*>(
        entity_from_index(array, count, pointer_as_index(index), 1, BODY_TYPE));
}

// The members of the entity's group, the entity itself aside, give their
// memberships up; the group goes with its last one.
void dissolve_group_of(ENTITY* entity) {
    const ATTRIB_ZM_UVERTEX_GROUP* own = zm_find_uvertex_group_attrib(entity);
    GROUP* group = own == nullptr ? nullptr : own->group();
    if (group == nullptr) {
        return;
    }
    // The members are copied because losing memberships changes the group, and may end it, during
    // the loop.
    const ENTITY_LIST members = group->members();
    for (int i = 0; i < members.count(); ++i) {
        ENTITY* member = members[i];
        if (member == nullptr || member == entity || member->is_lost()) {
            continue;
        }
        if (ATTRIB_ZM_UVERTEX_GROUP* membership = zm_find_uvertex_group_attrib(member)) {
            membership->lose();
        }
    }
}

}  // namespace

// -------- ZM_Unstable_Vertex_Solver --------

ZM_Unstable_Vertex_Solver::ZM_Unstable_Vertex_Solver(BODY* body) : body_(body), snapper_(body) {}

// The order is fixed, each step working on what the one before left in the snapper. The graph is
// not freed here; that is left to cleanup.
int ZM_Unstable_Vertex_Solver::solve() {
    snapper_.init();
    snapper_.analyze();
    snapper_.calculate();
    snapper_.group_clusters();
    return 1;
}

void ZM_Unstable_Vertex_Solver::set_tolerances() {
    snapper_.set_default_tolerances();
}

void ZM_Unstable_Vertex_Solver::add_to_list(ENTITY_LIST& list) const {
    list.add(body_);
    snapper_.add_to_list(list);
}

void ZM_Unstable_Vertex_Solver::copy_from(ENTITY_LIST& list,
                                          const ZM_Unstable_Vertex_Solver& other) {
    body_ = zm_graph_index_of(list, other.body_);
    snapper_.copy_from(list, other.snapper_);
}

void ZM_Unstable_Vertex_Solver::fix_from_array(int count, ENTITY** array) {
    body_ = body_from_index(array, count, body_);
    snapper_.fix_from_array(count, array);
}

void ZM_Unstable_Vertex_Solver::restore_body() {
    // The field holds index -1, not an address, so get_body must not be followed until it is
    // resolved.
    body_ = persistence::index_pointer<BODY>(-1);
    snapper_.restore_arcs_nodes();
}

// -------- Unstable_Vertex_Solver --------

Unstable_Vertex_Solver::Unstable_Vertex_Solver(BODY* body) : body_(body) {}

int Unstable_Vertex_Solver::snap() {
    if (body_ == nullptr) {
        return 0;
    }
    ZM_Tangent_Analytic_Snapper snapper(body_);
    snapper.analyze();
    snapper.calculate();
    snapper.clear();
    return 1;
}

void Unstable_Vertex_Solver::clear() {
    for (ENTITY* entity : entities_) {
        if (entity == nullptr || entity->is_lost()) {
            continue;
        }
        // The group is found through the entity, so it is dissolved before the entity is lost. If
        // A and B of a group {A, B, C} are listed, A's turn takes the memberships of B and C; B
        // then has no group to dissolve and is simply lost, while C survives.
        dissolve_group_of(entity);
        entity->lose();
    }
    entities_.clear();
}

void Unstable_Vertex_Solver::set_tolerances() {
    if (ATTRIB_ZM_AGGR_ANALYTIC* aggr = find_aggr_analytic(body_)) {
        aggr->set_tolerances();
    }
}

void Unstable_Vertex_Solver::add_to_list(ENTITY_LIST& list) const {
    list.add(body_);
}

void Unstable_Vertex_Solver::copy_from(ENTITY_LIST& list, const Unstable_Vertex_Solver& other) {
    body_ = zm_graph_index_of(list, other.body_);
    // The list is emptied before the other's is read, so other must be a different solver.
    entities_.clear();
    for (const ENTITY* entity : other.entities_) {
        entities_.push_back(zm_graph_index_of(list, entity));
    }
}

void Unstable_Vertex_Solver::fix_from_array(int count, ENTITY** array) {
    body_ = body_from_index(array, count, body_);
    for (ENTITY*& entity : entities_) {
        // No type is asked for, unlike the body, because the listed entities may be of different
        // kinds.
        entity = entity_from_index(array, count, pointer_as_index(entity));
    }
}

void Unstable_Vertex_Solver::restore_body() {
    body_ = persistence::index_pointer<BODY>(-1);
    entities_.clear();
}
