#pragma once
// The unstable-vertex solvers of the analytic aggregate.
//
// An unstable vertex is one where more than three analytic faces meet: it
// seldom lies on all their surfaces at once. Two classes, members of the
// body's ATTRIB_ZM_AGGR_ANALYTIC for its whole life, hold the work that
// gives every such vertex one common point:
//
// - ZM_Unstable_Vertex_Solver runs the unstable-vertex snapper (stage 21),
//   which snaps groups of surfaces through their vertices and leaves each
//   cluster's surfaces in one unstable-vertex group;
// - Unstable_Vertex_Solver re-snaps the body's tangency graph once groups
//   moved (stage 22), where each group now moves as one, and offers
//   fix_unstable_vertices, a self-contained fix of every unstable vertex
//   that builds no graph.
//
// Neither class is an entity. Their pointers into the model take part in the
// aggregate's copy, save and restore through add_to_list, copy_from,
// fix_from_array and restore_body.

#include <vector>

#include "heal/veviruza/solver/uv_snapper.hpp"

class BODY;
class ENTITY;
class ENTITY_LIST;

class ZM_Unstable_Vertex_Solver {
  public:
    // The snapper is made on the same body, with its two graph lists:
    // entities of the model that only cleanup gives back (copies of the
    // solver share them, so the destructor does not).
    explicit ZM_Unstable_Vertex_Solver(BODY* body = nullptr);
    virtual ~ZM_Unstable_Vertex_Solver() = default;
    ZM_Unstable_Vertex_Solver(const ZM_Unstable_Vertex_Solver&) = default;
    ZM_Unstable_Vertex_Solver& operator=(const ZM_Unstable_Vertex_Solver&) = default;

    BODY* get_body() const { return body_; }
    ZM_UV_Analytic_Snapper& snapper() { return snapper_; }

    // Stage 21: the snapper's init, analyze, calculate and group_clusters;
    // returns 1. Each node's snap is the node's own (uv_node.hpp,
    // uv_surface_node.hpp): a node whose snap is not performed leaves its
    // vertex or surfaces where they are.
    int solve();
    void analyze() { snapper_.analyze(); }
    void calculate() { snapper_.calculate(); }
    // Frees the snapper's graph.
    void cleanup() { snapper_.clean_snapper(); }
    // The aggregate's working tolerances back at its settings; nothing
    // without an aggregate.
    void set_tolerances();

    // Adds the body, then what the snapper takes along.
    void add_to_list(ENTITY_LIST& list) const;
    // This solver's pointers become the indices in `list` of the other's.
    void copy_from(ENTITY_LIST& list, const ZM_Unstable_Vertex_Solver& other);
    // The indices back into entities of the array; the body must be a BODY
    // (the kernel's bad-entity error otherwise).
    virtual void fix_from_array(int count, ENTITY** array);
    // Before a restore: the body unresolved, the snapper without graph.
    void restore_body();

  private:
    BODY* body_ = nullptr;
    ZM_UV_Analytic_Snapper snapper_;
};

class Unstable_Vertex_Solver {
  public:
    explicit Unstable_Vertex_Solver(BODY* body = nullptr);
    virtual ~Unstable_Vertex_Solver() = default;
    Unstable_Vertex_Solver(const Unstable_Vertex_Solver&) = default;
    Unstable_Vertex_Solver& operator=(const Unstable_Vertex_Solver&) = default;

    BODY* get_body() const { return body_; }
    // The entities clear dissolves the groups of; only working entities of
    // the solver that clear may lose belong here.
    const std::vector<ENTITY*>& entities() const { return entities_; }

    // Stage 22: a fresh tangent snapper on the body analyses, snaps and
    // clears its graph, the surfaces of one unstable-vertex group counting
    // as one node; returns 1. 0, "not performed", without a body.
    int snap();
    // Every listed entity that names an unstable-vertex group dissolves it
    // (the other members lose their memberships) and is lost; the list is
    // emptied. Null and already lost entries are passed over.
    void clear();
    // As ZM_Unstable_Vertex_Solver::set_tolerances.
    void set_tolerances();

    // Gives every unstable vertex of the body one point: the surfaces around
    // it are gathered into unstable-vertex groups (tangent neighbours
    // joining one group), each group is classified by what it leaves free
    // at the vertex (a point, a curve or a surface), the vertex moves to the
    // most constrained one and the other groups are translated through it;
    // last, all its surfaces join one group.
    //
    // Needs the body's analytic aggregate: its tol bounds the searches and
    // its unstable-vertex count receives the number of unstable vertices
    // left off one of their surfaces. Returns 1 when that number is above
    // 0, else 0; -1, "not performed", without a body or an aggregate, when
    // nothing is changed. Nothing is raised; projections and intersections
    // that fail leave the entities where they are.
    //
    // The groups stay on the surfaces (the aggregate's cleanup removes
    // them); nothing is listed for clear.
    int fix_unstable_vertices();

    // Adds the body.
    void add_to_list(ENTITY_LIST& list) const;
    // The body and every listed entity of the other become their indices
    // in `list`.
    void copy_from(ENTITY_LIST& list, const Unstable_Vertex_Solver& other);
    // The indices back into entities of the array; the body must be a BODY
    // (the kernel's bad-entity error otherwise).
    virtual void fix_from_array(int count, ENTITY** array);
    // Before a restore: the body unresolved.
    void restore_body();

  private:
    std::vector<ENTITY*> entities_;
    BODY* body_ = nullptr;
};
