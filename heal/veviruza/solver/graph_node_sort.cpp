// The order in which a node's outgoing nodes are snapped: unstable-vertex
// group nodes first, the nodes joined to the node at an unstable vertex
// last, and between them tori, spheres, cones and planes, the smaller
// surface first within a kind.

#include <algorithm>
#include <cmath>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/surface_entities.hpp"

namespace {

// The kind's place in the order and the size compared within the kind.
struct surface_rank {
    int kind = 3;
    double size = 0.0;
};

surface_rank rank_of(const ZM_GNode* node) {
    const SURFACE* s =
        is_ZM_SurfSnap(node) ? static_cast<const ZM_SurfSnap*>(node)->owner_surface() : nullptr;
    if (s == nullptr || !s->has_equation()) {
        return {};
    }
    if (is_TORUS(s)) {
        const auto* t = static_cast<const TORUS*>(s);
        const double r = t->minor_radius();
        return {0, std::fabs((std::fabs(t->major_radius()) + std::fabs(r)) * r)};
    }
    if (is_SPHERE(s)) {
        return {1, std::fabs(static_cast<const SPHERE*>(s)->radius())};
    }
    if (is_CONE(s)) {
        return {2, static_cast<const CONE*>(s)->major_axis().len()};
    }
    return {3, 0.0};
}

// Whether the first arc of `node` that touches `from` joins the two at an
// unstable vertex.
bool joined_at_unstable_vertex(const ZM_GNode* node, const ZM_GNode* from) {
    ZM_GArc* arc = nullptr;
    return node->get_arc_with_node(from, arc) != 0 && arc->arc_type() == ZM_GARC_UNSTABLE_VERTEX;
}

// Whether the node is of the unstable kind of its body's aggregate.
bool is_unstable_kind(const ZM_GNode* node) {
    if (!is_ZM_SurfSnap(node)) {
        return false;
    }
    const auto* surface_node = static_cast<const ZM_SurfSnap*>(node);
    const ATTRIB_ZM_AGGR_ANALYTIC* aggr = find_aggr_analytic(surface_node->get_body());
    return aggr != nullptr &&
           zm_same_node_type(surface_node->type(), aggr->unstable_node_tag()) != 0;
}

struct ranked_node {
    ZM_GNode* node;
    bool unstable_kind;
    bool unstable_vertex_arc;
    surface_rank rank;
};

// Strict: nodes that no rule tells apart compare equal, and the stable sort
// keeps their order.
bool snaps_before(const ranked_node& a, const ranked_node& b) {
    if (a.unstable_kind != b.unstable_kind) {
        return a.unstable_kind;
    }
    if (a.unstable_vertex_arc != b.unstable_vertex_arc) {
        return b.unstable_vertex_arc;
    }
    if (a.rank.kind != b.rank.kind) {
        return a.rank.kind < b.rank.kind;
    }
    return a.rank.kind != 3 && a.rank.size < b.rank.size;
}

}  // namespace

void ZM_GNode::sort_outgoing_nodes() {
    const ENTITY_LIST& outs = out_nodes();
    if (outs.iteration_count() < 3) {
        return;
    }
    std::vector<ranked_node> ranked;
    for (int i = 0; i < outs.count(); ++i) {
        if (auto* node = static_cast<ZM_GNode*>(outs[i])) {
            ranked.push_back({node, is_unstable_kind(node), joined_at_unstable_vertex(node, this),
                              rank_of(node)});
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), snaps_before);
    ENTITY_LIST sorted;
    for (const ranked_node& r : ranked) {
        sorted.add(r.node);
    }
    set_outgoing_nodes(sorted);
}
