#pragma once
// The part of the rebuild after a solve that intersection cannot do: an
// edge with one surface on both sides (a seam, or an edge between two faces
// that the coincident-face pass made share one SURFACE) has no second
// surface to intersect with, so when the solver moved or resized that
// surface its curve would stay where the old surface was.

#include <vector>

#include "platform/base/function_ref.hpp"
#include "platform/kernel/entity_list.hpp"

struct ntq_geombld_options;
class EDGE;
class ENTITY;
class FACE;
class SURFACE;

// The largest distance of the edge from the surfaces of its faces over a
// few samples; 1.0, as a large value, when it cannot be measured.
double zm_edge_distance_from_faces(EDGE* e);

// Whether the rebuild after a solve makes the edge's curve again from the
// surfaces of its faces: an edge between faces on two analytic surfaces is
// re-intersected, and a straight or circular one between faces on one
// analytic surface refitted below. An edge against a spline face, a free
// edge and any other curve on one surface stay as they are.
bool zm_rebuild_remakes_edge(EDGE* e);

// The edges of some faces that the rebuild after a solve may leave as they
// are, each with how far it may lie from its faces: its tolerance, or where
// it strayed further already, as far as it did. Taken before the faces'
// surfaces move; asked afterwards, as the rebuild cannot bring an edge
// against a spline face back onto a moved surface.
class zm_fixed_edges {
  public:
    explicit zm_fixed_edges(const ENTITY_LIST& faces);
    // Whether every one of them that the rebuild does not make again lies on
    // its faces as closely as it may.
    bool hold() const;

  private:
    struct limit {
        EDGE* edge;
        double allowed;
    };
    std::vector<limit> edges_;
};

// The faces of the body whose current surface is the SURFACE.
ENTITY_LIST zm_faces_on_surface(ENTITY* body, const SURFACE* surface);

// Runs `move`, which changes the SURFACEs in place, in a trial frame kept
// only when the fixed edges of every face of the body on them hold
// afterwards (zm_fixed_edges). true when kept.
bool zm_move_surfaces_keeping_fixed_edges(ENTITY* body, const ENTITY_LIST& surfaces,
                                          QOR::function_ref<void()> move);
// The same for one SURFACE.
bool zm_move_surface_keeping_fixed_edges(ENTITY* body, SURFACE* surface,
                                         QOR::function_ref<void()> move);
// The same for the face's SURFACE and body, the face counted on it.
bool zm_move_surface_keeping_fixed_edges(FACE* face, QOR::function_ref<void()> move);

// For every such edge under the entity whose curve no longer lies on its
// faces within resabs: a straight edge is made the line through its
// vertices (settled by the rebuild before), a circular one the circle
// through its vertices and the feet of its old circle on the surface; the
// new curve is kept, with its pcurves made again, only when it lies on the
// faces better than the old one. A kept one counts as rebuilt, a refused
// one as failed. Edges that fit, and curves of other kinds, are not
// touched.
void zm_refit_edges_on_one_surface(ENTITY* entity, ntq_geombld_options& counters);

// For every coedge under the entity on an analytic face whose pcurve lies
// off its edge beyond the edge's tolerance: the pcurve is fitted again to
// the edge's curve, kept only when it then lies closer. Where the solver
// moved a surface along itself at an edge (a cylinder turned about its
// axis; a cone's axis turned by a hair about a root point far from the
// edge) the edge's curve still lies on it and is not made again, while the
// pcurve still follows the surface's old parameters.
void zm_refit_pcurves_off_their_edges(ENTITY* entity);
