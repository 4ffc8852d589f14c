#pragma once
// ZM_Tangent_Analytic_Snapper: the tangent stage of the analytic solver,
// which makes analytic faces that meet tangentially exactly tangent.
//
// The snapper owns the tangency graph of one body: one node per analytic
// surface that takes part (one node for all surfaces of an unstable-vertex
// group) and one snap arc per pair of surfaces that should touch. Nodes and
// arcs are use-counted healing attributes, so roll-back, copy, save and
// restore keep them; the snapper holds one use of each through its two
// EE_LIST entities.
//
// analyze builds the graph, splits it into connected clusters and turns
// each cluster into a directed acyclic graph in which every arc points from
// the surface that moves to the surface it is fitted to. calculate walks
// each cluster in snapper-stack order and fits every node to its out nodes.
// check_snapping solves every arc once more, moves what still needs moving
// and gathers tangent surfaces into unstable-vertex groups, counting the
// outcome into the body's analytic aggregate.
//
// Clusters and directions found while making the DAGs are derived state,
// rebuilt by form_clusters and find_roots_and_make_DAGS; arc directions are
// attribute state and survive. The clusters are owned by the snapper.
//
// The analytic aggregate holds a snapper by value, and the kernel makes the
// aggregate's backups and roll-back exchanges through the class's copy
// constructor and assignment. So a copy is a snapshot of the same graph: it
// shares the two lists and the body, takes its own copy of the clusters,
// and changes no entity (no new list, no use). Only the snapper the
// aggregate lives in clears the graph. A copy of the model (the aggregate's
// entity copy) takes no graph along, as the nodes and arcs do not copy
// theirs: the copied snapper starts without lists and analyze builds anew.
//
// The unstable-vertex stage derives its snapper from this class and
// replaces the graph build and the first two steps of the DAG building.

#include <cstdio>
#include <memory>
#include <vector>

#include "heal/veviruza/solver/tangent_graph.hpp"
#include "platform/base/containers.hpp"

class BODY;
class EE_LIST;
class ENTITY;
class ENTITY_LIST;
class SURFACE;
class ZM_GNode;

// A node and the number of its open (undirected) arcs: what the DAG
// building sorts.
class Node_Pair {
  public:
    Node_Pair() = default;
    explicit Node_Pair(ZM_GNode* node);

    ZM_GNode* node() const { return node_; }
    int count() const { return count_; }

    // Recounts the node's open arcs.
    void count_open_arcs();
    // Every open arc of the node is forced to point into it.
    void force_open_arc_directions();
    // Every open arc of the node is directed out of it.
    void set_open_arc_directions();
    // Every open arc between the node and `other` is directed from `other`
    // into the node.
    void set_open_arcs_from(ZM_GNode* other);

  private:
    ZM_GNode* node_ = nullptr;
    int count_ = 0;
};

// The ordering of the DAG building: true when a must come before b. A
// strict weak ordering; pairs it does not tell apart keep their order.
using zm_node_pair_less = bool (*)(const Node_Pair& a, const Node_Pair& b);
// Where the walk that directs the open arcs stops early (null: never).
using zm_node_pair_stop = bool (*)(const Node_Pair& p);

// Fewest out nodes plus open arcs first (for a group node: its recorded
// pairs with its open neighbours); equal keys by the nodes' surfaces: tori,
// cones, spheres, planes, then group nodes, the smaller surface first.
bool zm_node_pair_less_than(const Node_Pair& a, const Node_Pair& b);
// The same order as a three-way answer (-1, 0, 1).
int zm_compare_node_pairs(const Node_Pair& a, const Node_Pair& b);
// The surface part of that order alone, three-way.
int zm_compare_node_surfaces(const ZM_GNode* a, const ZM_GNode* b);
// Fewer out nodes first, three-way.
int zm_compare_out_degree(const ZM_GNode* a, const ZM_GNode* b);
// Over the node's open arcs, the pairs recorded on the group node that
// involve the node at the arc's other end.
int zm_unstable_node_pair_count(const ZM_GNode* node);
// 1 when the node stands for an unstable-vertex group, else 0.
int zm_is_unstable_group_node(const ZM_GNode* node);

// One more solve of S1 against S2 after the tangent stage: bit 64 no move
// found, 1 or 2 already tangent or movable inside one group, 32 moved (a
// grouped S1 moves with its whole group), 16 in place; when S1 and S2 were
// not in one group and the solve found them tangent or movable, they end
// in one group.
int zm_check_arc_snapping(SURFACE* s1, SURFACE* s2, BODY* body);

class ZM_Tangent_Analytic_Snapper {
  public:
    // With a body: two empty lists; without one (for a restore): none.
    explicit ZM_Tangent_Analytic_Snapper(BODY* body = nullptr);
    // A snapshot of the same graph with its own copy of the clusters.
    ZM_Tangent_Analytic_Snapper(const ZM_Tangent_Analytic_Snapper& other);
    ZM_Tangent_Analytic_Snapper& operator=(const ZM_Tangent_Analytic_Snapper& other);
    // Deletes the clusters; the graph is the model's and stays.
    virtual ~ZM_Tangent_Analytic_Snapper();

    // -------- the DAG building's steps, which a derived snapper replaces --------
    // First directions from the surfaces' kinds and positions, then the
    // pairs recounted.
    virtual void mark_initial_arcs(Node_Pair* pairs, unsigned long count);
    // Sorts and directs every open arc; returns the pair of the root (the
    // last one), with its position in root_index (-1 and null when empty).
    virtual Node_Pair* find_root_make_DAG(Node_Pair* pairs, unsigned long count, int& root_index);
    // The DAG of one cluster, its root and the degree it reaches.
    virtual void find_degree_root_and_make_DAG(ZM_Graph& cluster);

    // -------- the aggregate's copy, save and restore --------
    // The body as its index in the copy list, no lists, the degree copied.
    virtual void copy_from(ENTITY_LIST& list, const ZM_Tangent_Analytic_Snapper& other);
    // The body: the graph does not go with a copy.
    virtual void add_to_list(ENTITY_LIST& list) const;
    // The indices back to entities of the array: the kernel's bad-entity
    // error for a body that is not a BODY or a list that is not an EE_LIST.
    virtual void fix_from_array(int count, ENTITY** array);

    // -------- the stage --------
    // Builds the body's tangency graph, its clusters and DAGs, in place of
    // any graph the snapper held.
    virtual void analyze();
    // Snaps every cluster in snapper-stack order.
    virtual void calculate();
    // The graph's dump, with each cluster and its stack.
    virtual void debug_graph(FILE* file);
    // Deletes the old clusters and makes the connected clusters anew.
    virtual void form_clusters();
    // find_degree_root_and_make_DAG on every cluster in list order.
    virtual void find_roots_and_make_DAGS();
    // Every arc and node cleaned up and given back, the clusters deleted,
    // both lists lost. Nothing without lists.
    virtual void clear();
    virtual void clean_snapper();
    // Before a restore: body and lists unresolved until fix_from_array.
    virtual void restore_arcs_nodes();
    virtual int degree() const;

    // Makes the lists that are missing. Like every change of the
    // snapper's fields, a change of the entity holding it: back that up
    // first.
    void init();
    // Stage 23: every arc solved once more; returns 1.
    int check_snapping();
    // Moves one connected cluster out of the two lists into the graph.
    void cluster_from_node(ZM_Graph& cluster, VOID_LIST& nodes, VOID_LIST& arcs);

    BODY* body() const { return body_; }
    const VOID_LIST& clusters() const { return clusters_; }
    EE_LIST* nodes() const { return nodes_; }
    EE_LIST* nodes_for_change() { return nodes_; }
    EE_LIST* arcs() const { return arcs_; }
    EE_LIST* arcs_for_change() { return arcs_; }

    // The copy's clusters rebuilt when this snapper has any.
    void fixup_copy_clusters(ZM_Tangent_Analytic_Snapper& copy) const;
    // This snapper's arcs and nodes appended to the copy's lists.
    void fixup_copy_nodes_and_arcs(ZM_Tangent_Analytic_Snapper& copy) const;
    // The body aggregate's working tolerances back to its settings.
    void set_default_tolerances();

  protected:
    // The walk of find_root_make_DAG with the given order, stopping before
    // the first pair `stop` accepts (a derived snapper's variant).
    Node_Pair* direct_open_arcs(Node_Pair* pairs, unsigned long count, int& root_index,
                                zm_node_pair_less less, zm_node_pair_stop stop);
    // The nodes and arcs the builder made join the lists.
    void take_graph(const VOID_LIST& nodes, const VOID_LIST& arcs);
    // Deletes every cluster and empties the list.
    void delete_clusters();
    // This snapper's clusters become copies of the other's.
    void copy_clusters_of(const ZM_Tangent_Analytic_Snapper& other);
    // A new empty cluster at the end of the list.
    ZM_Tangent_Cluster* add_cluster();

    BODY* body_ = nullptr;
    EE_LIST* arcs_ = nullptr;
    EE_LIST* nodes_ = nullptr;
    int degree_ = 0;
    // The clusters in order: owned below, listed for the callers.
    VOID_LIST clusters_;
    std::vector<std::unique_ptr<ZM_Tangent_Cluster>> owned_clusters_;
};
