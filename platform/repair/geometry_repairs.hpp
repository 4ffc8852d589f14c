#pragma once
// Repairs of face, loop, curve and precision geometry.
//
// None of these is built yet: trimming surfaces to faces, knife-edge folds,
// torus and sphere loop senses, curve repairs and recomputing edge curves
// from their faces each need work on surface and curve geometry that the
// library does not do yet. Each answers "not performed" as toputil/not_performed.hpp
// describes (a null or lost entity still fails), with the model unchanged,
// so that none aborts a stitch that adopts its outcome. Face boxes come from
// the face boundary, so leaving surfaces untrimmed does not widen them.

#include "platform/base/errors.hpp"
#include "platform/base/optional.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

outcome api_trim_body_faces(ENTITY* entity);
outcome api_heal_overlaps_at_knife(BODY* body, double tol);
outcome api_fix_torus_sphere_loops(BODY* body);
outcome api_fix_torus_sphere_loops_unstitched(ENTITY_LIST& entities, double tol);
outcome api_fix_curve_geometry(ENTITY_LIST& edges, double tol, int flag1, double tol2, int flag2,
                               int flag3, int flag4, double pcurve_tol = -1.0);
// The edges it made precise: none while it is not built. `status`, when
// given, receives its outcome: "not performed", or the failure for an
// unusable entity.
ENTITY_LIST optimize_precision_datax(ENTITY* entity, ENTITY_LIST* edges, int flag,
                                     double pcurve_tol = -1.0,
                                     QOR::optional<outcome> status = QOR::optional<outcome>());
