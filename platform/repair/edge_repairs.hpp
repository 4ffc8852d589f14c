#pragma once
// Repairs of edges and vertices, and the edge selector of the two-edge join.
//
// An operation whose work is not built yet answers "not performed" as
// toputil/not_performed.hpp describes, with the model unchanged.

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// Chooses which of two edges at a vertex survives a join. `first` and
// `second` are the vertex's two edges in get_edges order; 1 keeps the first,
// 0 the second.
class edge_selector_base {
  public:
    virtual ~edge_selector_base();
    virtual int select(EDGE* first, EDGE* second) const = 0;

  protected:
    edge_selector_base() = default;
    edge_selector_base(const edge_selector_base&) = default;
    edge_selector_base& operator=(const edge_selector_base&) = default;
};

// The two-edge join. A vertex joins two edges when exactly two edges end
// there, neither closed, both on curves, their directions through the
// vertex continue each other within the angle, the other edge lies on the
// surviving edge's curve within tol (its points on that curve, and the
// curve's new part on the other edge's curve), and every coedge of one edge
// is followed through the vertex by a coedge of the other. The surviving
// edge's range then runs on over the other edge to its far vertex (its
// curve's limit widened when it has one; a tolerant edge keeps the larger
// tolerance); the other edge, its coedges and the vertex go, attributes
// being told (merge_owner). A surviving coedge's pcurve would cover only
// its old part: it is dropped where a plane needs none
// (pcurve_can_be_dropped), and elsewhere, as for tolerant 3D curves, the
// edges are not joined. Every change is backed up.

// Joins at each listed vertex (all vertices of the entity when none) where
// the join applies, with tol (resabs for -1) and an angle of 5 degrees; the
// first edge survives. The int and tol2 are accepted as callers pass them.
outcome optimize_two_edge_vertices(ENTITY* entity, double tol, ENTITY_LIST* vertices, int flag,
                                   double tol2, double pcurve_tol = -1.0);

// Joins the two edges at v into one when the join applies at tol (resabs at
// least) and `angle`; the selector designates the survivor (null: the
// first). Answers the surviving edge, or null with nothing changed. resnor
// is accepted as callers pass it.
EDGE* optimize_two_edge_vertex(VERTEX* v, double angle, double tol, edge_selector_base* selector,
                               double resnor, double resabs, double pcurve_tol = -1.0);

// Merges edges of the entity that lie on each other: two edges between the
// same two vertices whose points each lie on the other edge within tol
// (resabs for -1; the edges' own tolerances at least) become one. The
// second's coedges move onto the first (a tolerant edge survives an exact
// one), joining its partner ring with their senses flipped where the edges
// run opposite ways; it goes, attributes being told (merge_owner). The moved
// coedges' pcurves followed the other edge's parameters: they are dropped
// where a plane needs none (pcurve_can_be_dropped), and elsewhere the edges
// are left. Answers the number of edges merged
// away (0 for a null or lost entity). Raises nothing of its own; the two ints
// are accepted as callers pass them. Not an API frame: callers run it
// inside theirs.
int heal_coincident_edges(ENTITY* entity, double tol, int flag1, int flag2,
                          double pcurve_tol = -1.0);

// Makes the parameter ranges of the entity's edges consistent with their
// curves and vertices: a range that is empty, unbounded, runs backwards or
// whose ends do not land on the edge's vertices (within the edge's and the
// vertices' tolerances, resabs at least) is replaced by the range of the
// vertices' parameters on the curve, when that one fits. A limited curve
// that stops short of its edge's vertices loses its limit first, and one
// whose limit does not hold its edge's range has the limit widened (within a
// bounded curve's own range); other edges on the curve lose nothing by
// either. Edges without a curve value are left alone.
outcome api_fix_edge_param_range(ENTITY* entity);

// Resolves the edges of the listed entities that cross or touch each other
// within tol (resabs for -1; the edges' own tolerances at least) away from
// the vertices they share: where an end of one edge lies on the other, the
// other is split at that vertex; where their interiors meet, both are split
// at one new vertex there, so that the edges meet at a vertex instead of
// crossing. Ends that meet only near each other are left to vertex merging,
// and edges that run together through the point (lying on each other, or
// touching tangentially) to the coincident-edge merge.
// `count` grows by the number of meetings resolved. Runs in its own API
// frame; an unusable listed entity fails it with nothing changed.
outcome api_heal_edge_edge_intersection(ENTITY_LIST& entities, double tol, int& count,
                                        double pcurve_tol = -1.0);

// Repairs a tolerant edge whose tolerant-coedge geometry is bad. Not built
// yet: "not performed".
outcome api_fix_bad_edge(EDGE* edge);
