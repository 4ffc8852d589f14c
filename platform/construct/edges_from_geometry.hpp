#pragma once
// Edges from geometry: a curve made into an edge of its own.

#include "platform/base/errors.hpp"
#include "platform/base/interval.hpp"

class curve;
class EDGE;

// An edge on a copy of the curve over its own range (`range` when given),
// with a vertex at each end (one for a closed curve) and no coedge. Fails,
// with no edge, for a curve without a bounded range.
outcome api_make_edge_from_curve(const curve& c, EDGE*& edge, const QOR::interval* range = nullptr);
