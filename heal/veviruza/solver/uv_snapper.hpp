#pragma once
// ZM_UV_Analytic_Snapper: the snapper of the unstable-vertex stage.
//
// It builds the graph of a body's unstable vertices (one node per vertex
// where more than three analytic faces meet, one per group of surfaces
// meeting there), orders each cluster like the tangent snapper, snaps the
// surface groups through their vertices and narrows the vertices' domains,
// then fixes the vertices left to points and merges each cluster's surfaces
// into one group.
//
// The snapper stands on the tangent snapper and the unstable-vertex graph
// builder, which are not built yet. Until they are, it builds no graph:
// analyze, calculate and group_clusters change nothing and answer 0, "not
// performed".

class BODY;
class ENTITY;
class ENTITY_LIST;

class ZM_UV_Analytic_Snapper {
  public:
    explicit ZM_UV_Analytic_Snapper(BODY* body = nullptr);
    virtual ~ZM_UV_Analytic_Snapper() = default;
    ZM_UV_Analytic_Snapper(const ZM_UV_Analytic_Snapper&) = default;
    ZM_UV_Analytic_Snapper& operator=(const ZM_UV_Analytic_Snapper&) = default;

    BODY* get_body() const { return body_; }

    // Each answers 1 when the step ran, 0 when it was not performed.
    // Makes the snapper's working lists.
    int init();
    // Builds the unstable-vertex graph, its clusters and their orientation.
    int analyze();
    // Snaps every cluster's nodes in stack order.
    int calculate();
    // Fixes every cluster's vertices to points and makes its surfaces one
    // group with the first surface's representative.
    int group_clusters();
    // Frees the graph; the snapper may be initialised again.
    void clean_snapper();

    // The copy protocol of the aggregate that holds the snapper: the graph
    // is working state and is neither copied nor saved, so a copy or a
    // restore starts without one.
    void add_to_list(ENTITY_LIST& list) const;
    void copy_from(ENTITY_LIST& list, const ZM_UV_Analytic_Snapper& other);
    void fix_from_array(int count, ENTITY** array);
    void restore_arcs_nodes();

  private:
    BODY* body_ = nullptr;
};
