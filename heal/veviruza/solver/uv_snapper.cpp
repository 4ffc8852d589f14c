/*
 * Orders and directs the unstable-vertex graph, in which surface sets and vertices are the nodes.
 * analyze builds the graph, splits it into clusters and turns each into a directed graph from a
 * root, with the pair comparison here deciding precedence. group_clusters then works on the formed
 * clusters: it pins vertices that are not yet at a point and joins the surfaces of a cluster into
 * one group.
 */
#include "heal/veviruza/solver/uv_snapper.hpp"

#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/tgraph.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/surface_entities.hpp"

namespace {

// Where a node stands in the order: surface sets of one surface, of
// several, then vertex nodes.
enum class uv_rank : int { one_surface = 0, several_surfaces = 1, vertex = 2 };

// Every node that is not a surface set ranks as a vertex, and an empty set ranks with those of one
// surface.
uv_rank rank_of(const ZM_GNode* node) {
    if (is_ZM_UVSurfSnap(node)) {
        return static_cast<const ZM_UVSurfSnap*>(node)->get_surface_count() > 1
                   ? uv_rank::several_surfaces
                   : uv_rank::one_surface;
    }
    return uv_rank::vertex;
}

int three_way(int a, int b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool is_vertex_pair(const Node_Pair& p) {
    return rank_of(p.node()) == uv_rank::vertex;
}

// A plane of the set that the tangent stage fitted another surface to: a
// plane whose tangent-graph node has an in node.
bool has_reference_plane(const ZM_UVSurfSnap* node) {
    const ENTITY_LIST& surfaces = node->surfaces();
    for (int i = 0; i < surfaces.count(); ++i) {
        const auto* s = static_cast<const SURFACE*>(surfaces[i]);
        if (!is_PLANE(s)) {
            continue;
        }
        // A plane without a snap attribute, or whose attribute has no node, does not count as a
        // reference.
        const ATTRIB_ZM_SURFACE_SNAP* a = ATTRIB_ZM_SURFACE_SNAP::get_snap_node(s);
        const ZM_SurfSnap* tangent_node = a == nullptr ? nullptr : a->get_zm_surf_snap();
        if (tangent_node != nullptr && tangent_node->in_degree() > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Rank outweighs count: a set of one surface with count 5 comes before a set of several with count
// 1. Within one rank of surface sets the smaller count comes first, while two vertex nodes tie
// whatever their counts.
int zm_compare_uv_node_pairs(const Node_Pair& a, const Node_Pair& b) {
    const uv_rank ra = rank_of(a.node());
    const uv_rank rb = rank_of(b.node());
    if (ra != rb) {
        return three_way(static_cast<int>(ra), static_cast<int>(rb));
    }
    return ra == uv_rank::vertex ? 0 : three_way(a.count(), b.count());
}

// Strict, so tied pairs are not less in either direction, as a sort requires.
bool zm_uv_node_pair_less_than(const Node_Pair& a, const Node_Pair& b) {
    return zm_compare_uv_node_pairs(a, b) < 0;
}

ZM_UV_Analytic_Snapper::ZM_UV_Analytic_Snapper(BODY* body) : ZM_Tangent_Analytic_Snapper(body) {}

// The steps build on each other: the graph must be complete before its nodes and arcs are taken,
// and clusters must exist before roots are sought in them.
void ZM_UV_Analytic_Snapper::analyze() {
    ZM_Tangency_Graph_Builder builder(body_, ZM_BUILD_UNSTABLE_VERTEX_GRAPH);
    builder.add_unstable_vertex_graph();
    take_graph(builder.nodes(), builder.arcs());
    form_clusters();
    find_roots_and_make_DAGS();
}

void ZM_UV_Analytic_Snapper::mark_initial_arcs(Node_Pair* pairs, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        ZM_GNode* node = pairs[i].node();
        if (is_ZM_UVSurfSnap(node) && node->neighbours_orig().iteration_count() > 1 &&
            has_reference_plane(static_cast<const ZM_UVSurfSnap*>(node))) {
            pairs[i].force_open_arc_directions();
        }
    }
    // Counted in a second pass because an arc belongs to two nodes: a count taken in the first
    // loop could miss what a later node forces open.
    for (unsigned long i = 0; i < count; ++i) {
        pairs[i].count_open_arcs();
    }
}

Node_Pair* ZM_UV_Analytic_Snapper::find_root_make_DAG(Node_Pair* pairs, unsigned long count,
                                                      int& root_index) {
    return direct_open_arcs(pairs, count, root_index, zm_uv_node_pair_less_than, is_vertex_pair);
}

void ZM_UV_Analytic_Snapper::group_clusters() {
    for (int c = 0; c < clusters_.count(); ++c) {
        const auto* cluster = static_cast<const ZM_Tangent_Cluster*>(clusters_[c]);
        if (cluster == nullptr) {
            continue;
        }
        ENTITY_LIST surfaces;
        const VOID_LIST& nodes = cluster->nodes();
        for (int i = 0; i < nodes.count(); ++i) {
            auto* node = static_cast<ZM_GNode*>(nodes[i]);
            if (is_ZM_UVSurfSnap(node)) {
                static_cast<ZM_UVSurfSnap*>(node)->get_surfaces(surfaces);
            } else if (is_ZM_UVertSnap(node)) {
                auto* vertex_node = static_cast<ZM_UVertSnap*>(node);
                // The result of fix_domain is not used: a vertex too far from its surface or curve
                // keeps its wider domain and the grouping goes on.
                if (vertex_node->domain().get_domain() != DOMAIN_POINT) {
                    vertex_node->fix_domain();
                }
            }
        }
        // The first surface's group absorbs the others, so its representative stands for the whole
        // cluster. With groups {A} and {B, C}, the step for B brings C along, and the step for C
        // finds one shared group and does nothing. If the first surface has no group, nothing
        // merges.
        for (int i = 1; i < surfaces.count(); ++i) {
            zm_merge_uvertex_groups_with_rep(surfaces[0], surfaces[i]);
        }
    }
}
