#pragma once
// Faces from geometry: a spline surface made into a face over a box of its
// parameters.

#include "platform/base/box.hpp"

class intcurve;
class spline;
class FACE;

// A face on a SPLINE of a copy of `s`, bounded by the parameter box (the
// spline's own range when none is given): one loop of four edges on the
// box's parameter lines, each coedge with its straight pcurve. A boundary
// line that collapses to a point (a pole) gives an edge without a curve
// between one vertex and itself, so that the loop still closes. The face
// belongs to no shell; the caller owns it. `boundary`, when given, holds
// the four lines the caller made (u line at v low, u line at v high, v line
// at u low, v line at u high); their ends must meet the box's corners
// within `tol` (resabs for -1), else the answer is null. Null as well for
// a box that is empty or unbounded.
FACE* make_face_spline(const spline& s, const intcurve* const* boundary = nullptr,
                       const QOR::par_box* box = nullptr, double tol = -1.0);
