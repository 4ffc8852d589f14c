#pragma once
// The rebuild of a body's edges and vertices after its face surfaces were
// moved: small edges between the same two faces merged, pcurves that no
// longer fit analytic faces dropped, edge curves made again by intersecting
// their faces, vertices moved onto the new curves or, failing that, onto an
// edge curve or a face, and last the edges with one surface on both sides
// (seams, and edges between faces sharing one SURFACE), which have nothing
// to intersect with, laid again on that surface through their vertices.

struct ntq_geombld_options;
class ENTITY;

// Runs the steps in that order on the body that owns the entity, counting
// into `counters` (which may be null). The surfaces are taken to have moved
// by no more than the analytic solver's default allowance.
void zm_rebuild_geometry_after_solve(ENTITY* body, ntq_geombld_options* counters);
