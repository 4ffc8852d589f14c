#pragma once
// ZM_Graph: a plain container of a tangency graph, a root node with the
// graph's nodes and arcs, and the debug dump of a cluster; and
// ZM_Tangent_Cluster, a graph with the order in which the tangent snapper
// snaps its nodes.
//
// The graph owns neither nodes nor arcs: they are entities, held through
// the snapper's lists. A node's index in the node list is its number in the
// dump, and likewise for arcs.

#include <cstdio>

#include "platform/base/containers.hpp"

class ZM_GNode;
class ZM_GArc;

class ZM_Graph {
  public:
    explicit ZM_Graph(ZM_GNode* root = nullptr) : root_(root) {}
    ZM_Graph(const ZM_Graph&) = default;
    ZM_Graph& operator=(const ZM_Graph&) = default;
    virtual ~ZM_Graph() = default;

    ZM_GNode* root() const { return root_; }
    ZM_GNode* get_root_node() const { return root_; }
    void set_root(ZM_GNode* root) { root_ = root; }
    const VOID_LIST& nodes() const { return nodes_; }
    VOID_LIST& nodes_for_update() { return nodes_; }
    const VOID_LIST& arcs() const { return arcs_; }
    VOID_LIST& arcs_for_update() { return arcs_; }

    // The stage of the analytic aggregate of the root's body; -1 without a
    // root, a body or an aggregate.
    int solver_stage() const;
    // Makes every arc undirected, by the arc's own rule.
    void unDAG();
    // Directs every arc reachable from the root towards the root, level by
    // level; a node is reached once.
    void make_DAG();
    // One level of make_DAG: directs the not yet directed arcs of each node
    // of `level` towards it and collects their other ends into `next`.
    void make_DAG_one_level(VOID_LIST& level, VOID_LIST& next);

    // The nodes whose out list is empty.
    void print_roots(FILE* file) const;
    virtual void debug(FILE* file) const;
    virtual void print_node_info(const ZM_GNode* node, FILE* file) const;
    // The unstable-vertex stage's nodes describe themselves here.
    virtual void print_uv_node_info(const ZM_GNode* node, FILE* file) const;

  protected:
    // The node's index in the node list, as the dump numbers it.
    unsigned long node_number(const void* node) const;

  private:
    ZM_GNode* root_ = nullptr;
    VOID_LIST nodes_;
    VOID_LIST arcs_;
};

class ZM_Tangent_Cluster : public ZM_Graph {
  public:
    using ZM_Graph::ZM_Graph;

    // The cluster's nodes in the order in which the snapper snaps them.
    const VOID_LIST& snapper_stack() const { return stack_; }
    VOID_LIST& snapper_stack_for_update() { return stack_; }
    // Fills the stack so that every node comes before the nodes fitted to
    // it: from each source (a node without in nodes, in node order; fewest
    // out nodes first in the unstable-vertex stage) a walk along out nodes,
    // a node with several in nodes waiting for all of them. Pure references
    // (no out nodes) are not stacked.
    void make_snapper_stack();

    // The graph's dump, then each stacked node with its out nodes.
    void debug(FILE* file) const override;

  private:
    VOID_LIST stack_;
};

// Prints a SURFACE's defining data for the dumps; types without a print
// (and a surface without geometry) print nothing.
class SURFACE;
void zm_print_surface(const SURFACE* surface, FILE* file);
