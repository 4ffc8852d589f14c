#pragma once
// The geometric edit operations of the stitcher and the spline utilities
// other engines borrow.

class CURVE;
class curve;

// A new STRAIGHT, ELLIPSE or INTCURVE entity on a copy of the curve; null
// for any other kind.
CURVE* zm_make_curve_entity(const curve& c);
