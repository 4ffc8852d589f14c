#pragma once
// ZM_UV_Analytic_Snapper: the snapper of the unstable-vertex stage.
//
// It builds the graph of a body's unstable vertices (a vertex node for each
// vertex where more than three analytic faces meet, a surface-set node for
// each group of surfaces meeting there, arcs from the vertices to the
// groups), orders each cluster like the tangent snapper and snaps it in
// stack order: a surface-set node moves its surfaces through the points its
// vertices fixed, a vertex node narrows its domain by the surfaces it meets.
// group_clusters then fixes the vertices left to points and makes each
// cluster's surfaces one unstable-vertex group, so that the re-snap of the
// tangency graph moves them as one.
//
// Everything else, the graph's lists, clusters, copy and restore, is the
// tangent snapper's.

#include "heal/veviruza/solver/tganasnp.hpp"

class ZM_UV_Analytic_Snapper : public ZM_Tangent_Analytic_Snapper {
  public:
    explicit ZM_UV_Analytic_Snapper(BODY* body = nullptr);

    // The unstable-vertex graph of the body, its clusters and their DAGs.
    void analyze() override;
    // Vertex nodes are left alone. A surface-set node with more than one
    // neighbour takes all its open arcs into itself when one of its planes
    // had a surface fitted to it in the tangent stage: that plane is a
    // reference the vertices must come to.
    void mark_initial_arcs(Node_Pair* pairs, unsigned long count) override;
    // The tangent snapper's walk in the order of zm_compare_uv_node_pairs,
    // stopping at the first vertex node: a vertex node's arcs are directed
    // from its neighbours only.
    Node_Pair* find_root_make_DAG(Node_Pair* pairs, unsigned long count, int& root_index) override;
    // For every cluster: each vertex node whose domain is not yet a point
    // is fixed to one where it can be, then the surfaces of all its
    // surface-set nodes (in node order) join the group of the first one,
    // taking its representative.
    void group_clusters();
};

// The order of the unstable-vertex stage's DAG building, three-way: surface-
// set nodes of one surface, then those of several, then vertex nodes (equal
// among themselves); within each kind of surface-set node, fewer open arcs
// first.
int zm_compare_uv_node_pairs(const Node_Pair& a, const Node_Pair& b);
bool zm_uv_node_pair_less_than(const Node_Pair& a, const Node_Pair& b);
