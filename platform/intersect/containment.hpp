#pragma once
// Containment, rays and intersections on model entities: the questions that
// need whole faces and shells, not just their geometry. All of them may
// raise an "intersect/intersectors" error (a face without a surface, an
// engine failure); none changes the model.

#include "platform/base/containers.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/function_ref.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/intersect/ray.hpp"

class ENTITY;
class BODY;
class LUMP;
class SHELL;
class FACE;
class EDGE;

// Where a point lies with respect to a shell or a lump.
enum point_containment : int {
    point_outside = 0,
    point_inside = 1,
    point_boundary = 2,
    point_unknown = 3,
};

// A hit of a ray (or an edge) on a face of the model.
struct entity_ray_hit {
    FACE* face = nullptr;
    // Along the ray: the distance from the root; for vk_edge_face_int the
    // edge parameter.
    double param = 0.0;
    QOR::position point;
    ray_hit_kind kind = ray_hit_kind::crossing;
};

// The hits of the ray on the faces of the body (within the faces'
// boundaries, which count as inside), in increasing param, at most
// the ray's hits_wanted (0: all). Hits of two faces closer than the ray's
// radius along it are one (the first face's): a ray through an edge hits
// once.
qstd::qor_vector<entity_ray_hit> raytest_body(const ray& r, BODY* body);

// The point against the volume the shell encloses (its faces' senses
// honoured: an inside-out shell holds the outside). A shell that is not
// closed answers point_unknown.
point_containment point_in_shell(const QOR::position& p, SHELL* shell);
// Any point on the shell (the middle of its first edge, or a vertex);
// false for a shell without faces.
bool find_shell_point(SHELL* shell, QOR::position& p);
// The point against the lump's solid (every shell of it together).
point_containment point_in_lump(const QOR::position& p, LUMP* lump);

// Where the edge's curve crosses the face within both their boundaries, in
// increasing edge parameter.
qstd::qor_vector<entity_ray_hit> vk_edge_face_int(EDGE* edge, FACE* face);

// Where two faces meet, as a new body; null when they do not meet. The
// caller deletes the body. What the body holds:
// - the curves along which they cross, within both faces: a wire of one
//   edge per piece;
// - where they lie on one surface and share an area: that area as faces of
//   a sheet body (one lump, one shell, double-sided faces on a copy of f1's
//   surface, with f1's sense) bounded where the overlap is; a common strip
//   at most about twice resabs wide is a touch, not an area;
// - where they only touch along edges (faces on one surface side by side,
//   a tangent contact the crossing curves miss), when neither of the above
//   is found: a wire edge along each;
// - where they only touch at points (a corner on the other face, two
//   tangent spheres): a wire of one degenerate edge at each point, both
//   ends on one vertex and no curve, since bodies hold no lone vertices. A
//   crossing piece no longer than 100 resabs on which the exact
//   intersection sees only a point is answered as that point.
// The edges of overlaps and touches are new geometry: lines as straights,
// other curves as splines through the same points. The engine's general
// intersection that finds overlaps and touches costs several times the
// crossing curves, so faces that cross along pieces all longer than 100
// resabs answer those pieces alone (a further touch point away from them is
// not looked for).
outcome api_fafa_int(FACE* f1, FACE* f2, BODY*& intersection);

// Calls `visit` on the body, then on every lump, shell and subshell under
// it (each shell before its subshells, depth first), in model order.
void traverse_body(BODY* body, QOR::function_ref<void(ENTITY*)> visit);

// Orders the coedges of the edge's partner ring around the edge: in
// increasing angle, about the edge direction, of their inward directions
// on their faces from the first coedge's, which stays first. Raises when a
// coedge of the ring lies on no face or its direction cannot be had.
void sort_coedges(EDGE* edge);
// The same ordering under the name the repair steps call.
inline void sort_coedges_kern(EDGE* edge) {
    sort_coedges(edge);
}

// Fails when a loop of the face is open, broken, crosses itself or runs the
// wrong way round. `result[0]` (when given) says which: 0 for a loop that
// runs the wrong way (the face's first loop is then to be reversed), else
// the entity checker's id of the problem. Succeeds with result[0] = 0 on a
// sound face. The int is accepted as callers pass it.
outcome api_check_face_loops(FACE* face, int* result = nullptr, int = 0);
