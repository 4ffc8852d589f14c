#pragma once
// Pieces of one line or one conic, joined.

#include <memory>

#include "platform/base/containers.hpp"
#include "platform/geom/spline_types.hpp"

class curve;

namespace intersect_internal {

using curve_owner = std::unique_ptr<curve>;
using curve_owners = qstd::qor_vector<curve_owner>;

// Straights and ellipses that lie on one carrier (the same line, the same
// ellipse) are united where their ranges overlap or touch, so that an
// engine that answers a curve in arcs gives one curve per connected part.
// Other kinds and the order of first appearance are kept.
curve_owners join_on_carriers(curve_owners curves);

// Splines whose ends meet within resabs are joined into one (turning one
// round where needed), so that a branch the engine answers in pieces comes
// back whole.
qstd::qor_vector<bs3_curve_owner> join_spline_ends(qstd::qor_vector<bs3_curve_owner> splines);

}  // namespace intersect_internal
