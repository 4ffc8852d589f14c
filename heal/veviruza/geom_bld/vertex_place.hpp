#pragma once
// Vertices moved onto rebuilt edge curves. Once the curves of a vertex's
// edges have been made again from their faces, the vertex moves to where
// those curves meet, helped by intersections of neighbouring face surfaces
// where the edge curves alone do not cross. Vertices that still are not
// placed are projected onto an edge curve or onto a face's surface, and a
// vertex near the apex of a cone lands on the apex.
//
// Every projection and intersection runs trapped: a failure only drops a
// candidate, and a vertex that nothing could place keeps its point and
// stays not rebuilt. Nothing is raised.

struct ntq_geombld_options;
class APOINT;
class BODY;
class CURVE;
class ENTITY_LIST;
class FACE;
class SURFACE;
class VERTEX;

// Moves each vertex whose rebuilt analytic edges meet near it to their
// intersection; a vertex all of whose edges were chosen is marked rebuilt
// and counted. solver_tol: the largest surface move the analytic solver
// allowed (5 times it bounds the move; 0 for each vertex's own rebuild
// tolerance); negative: the setting of the body's solver aggregate, and
// nothing is done without one, as no solver moved the surfaces.
void zm_rebuild_vertices_by_intersection(BODY* body, ntq_geombld_options& counters,
                                         double solver_tol);
// Gives the vertex the nearest point within tol where two of the curves
// meet and that lies on every edge's curve. The curves are CURVE entities;
// with added_only every pair includes one of the curves after the first
// edges.count() (those added from face intersections). 1 when the vertex
// got a new point.
int zm_vertex_from_curve_intersections(VERTEX* vertex, ENTITY_LIST& edges, ENTITY_LIST& curves,
                                       double tol, int added_only);
// out: a new curve entity where the two surfaces meet near the vertex
// (within its rebuild tolerance or tol, the larger). 1 when one was made.
int zm_intersect_surfaces_near_vertex(SURFACE* s1, SURFACE* s2, CURVE*& out, VERTEX* vertex,
                                      double tol);
// out: a new point where the two curves cross near the vertex. 1 when one
// was made.
int zm_intersect_curves_near_vertex(CURVE* c1, CURVE* c2, APOINT*& out, VERTEX* vertex, double tol);

// Settles every vertex not yet rebuilt onto an edge curve or else onto its
// best face, counting those settled; they stay not rebuilt, so that a later
// run visits them again.
void zm_project_vertices(BODY* body, ntq_geombld_options& counters);
// 1 when the vertex lies (now) on the curve of one of its rebuilt edges
// between analytic faces.
int zm_project_vertex_to_edge_curve(VERTEX* vertex);
// 1 when the vertex lies (now) on the surface of its analytic face with the
// most coedges, moved no farther than its edges allow.
int zm_project_vertex_to_best_face(VERTEX* vertex);
// 1 when the vertex lies (now) on the face's surface, or on the cone's apex
// when that is within the vertex's rebuild tolerance. A move farther than
// limit is refused (a negative limit allows any).
int zm_project_vertex_to_face(VERTEX* vertex, FACE* face, double limit);
