#pragma once
// Repairs of face, loop, curve and precision geometry.
//
// Minimal versions: each works on surface and curve geometry (trimming
// surfaces to faces, knife-edge folds, torus and sphere loop senses, curve
// repairs, recomputing edge curves from their faces), which needs the
// kernel's geometry entities. Until they can be evaluated these succeed with
// the model unchanged. None of them fails a body without such geometry, so
// none aborts a stitch. Face boxes come from the face boundary, so leaving
// surfaces untrimmed does not widen them.

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

outcome api_trim_body_faces(ENTITY* entity);
outcome api_heal_overlaps_at_knife(BODY* body, double tol);
outcome api_fix_torus_sphere_loops(BODY* body);
outcome api_fix_torus_sphere_loops_unstitched(ENTITY_LIST& entities, double tol);
outcome api_fix_curve_geometry(ENTITY_LIST& edges, double tol, int flag1, double tol2, int flag2,
                               int flag3, int flag4, double pcurve_tol = -1.0);
// The edges it made precise: none in the minimal version.
ENTITY_LIST optimize_precision_datax(ENTITY* entity, ENTITY_LIST* edges, int flag,
                                     double pcurve_tol = -1.0);
