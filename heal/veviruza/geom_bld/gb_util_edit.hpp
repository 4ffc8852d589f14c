#pragma once
// Edits of a body's topology that geometry building makes: small edges
// between the same two faces merged into their neighbours, the orientation
// of a solid told by rays from its outermost vertices, and a lump that lies
// inside another turned into a void of it.

class BODY;
class ENTITY;

// Merges each small edge whose neighbour at one end joins the same two
// faces into that neighbour, pass after pass while a pass merged anything.
// require_small: only edges small against their box tolerance;
// check_healing: leaves pairs that need no healing; require_g1: an edge
// that is not tiny merges only across a tangent-continuous joint. A merge
// that fails leaves both edges as they were. Nothing for an edge.
void zm_merge_edges_between_face_pairs(ENTITY* entity, int require_small, int check_healing,
                                       int require_g1);

// 1 when the body's faces point outwards, -1 when inwards, 0 when the votes
// of its outermost vertices cannot tell (no vertex, a disagreement, every
// vote blocked).
int zm_body_orientation_by_rays(BODY* body);

// When the body's second lump lies inside its first, turns the second
// lump's shell into a void of the first lump, facing inwards, and loses the
// second lump. Nothing changes unless the body is manifold, the containment
// is certain and the orientation of the inner shell is known.
void zm_merge_contained_lump(BODY* body);
