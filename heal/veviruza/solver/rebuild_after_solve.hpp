#pragma once
// The part of the rebuild after a solve that intersection cannot do: a
// seam edge has one face on both sides, so when the solver moved or
// resized that face's surface there is no second surface to intersect with,
// and its curve would stay where the old surface was.

struct ntq_geombld_options;
class ENTITY;

// For every seam edge under the entity (its two coedges on one face) whose
// curve no longer lies on the face within resabs: a straight seam is made
// the line through its vertices, with its pcurves made again, when that
// line lies on the face better than the old curve; such an edge counts as
// rebuilt, one left off its face (a seam that is not straight, or a line
// that does not fit) as failed. Seams that fit are not touched.
void zm_refit_seam_edges(ENTITY* entity, ntq_geombld_options& counters);
