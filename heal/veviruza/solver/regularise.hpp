#pragma once
// The evening-out of a body's analytic surfaces before the tangent stage
// (ZM_Snap_Solver::normal_and_scale_snap and its steps, declared with the
// solver record): the two surface helpers it shares with the solver.

#include "platform/base/vector_types.hpp"

class FACE;
class surface;

// The unit plane normal, cone axis or torus axis: 1 with the direction,
// 0 for a surface of another kind (direction untouched).
int zm_surface_direction(const surface& s, QOR::unit_vector& direction);

// Writes radii into the face's current surface, backed up, and sets the
// surface on the face again: a cone's base radius becomes |first| (its
// major axis keeps its direction), a sphere's signed radius first, a
// torus's minor radius first and its major radius second; a value of 0 is
// not written. Other kinds are left alone, and so is a face whose edges
// against spline faces could not follow the new radii.
void zm_set_face_surface_radii(FACE* face, double first, double second);
