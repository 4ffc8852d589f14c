#pragma once
// Whether two surfaces, each taken with its sense, are the same surface.

class surface;

// True when every sample of each surface lies within tol of the other and
// the two normals there, each reversed when its flag says so, point the same
// way. Two planes are compared from their data (normals within tol as
// directions, each root within tol of the other plane). Other kinds are
// sampled on a 7 x 7 grid over their parameter range, an unbounded
// direction being sampled over [-1, 1] about the parameter origin; the
// samples go both ways, so a surface is not "the same" as a larger one it
// contains only part of. A seam placed elsewhere does not matter.
bool same_surfaces(const surface& s1, bool reversed1, const surface& s2, bool reversed2,
                   double tol);
