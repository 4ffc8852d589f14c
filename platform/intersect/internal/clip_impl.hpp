#pragma once
// The parts of a curve that lie in a box.

#include "platform/base/box.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/interval.hpp"

class curve;

namespace intersect_internal {

// Whether a box restricts anything (void and unset boxes do not).
bool is_clipping_box(const QOR::box& region);

// The sub-intervals of `range`, in increasing order, over which c lies in
// the box widened by tol. Straights are cut exactly, ellipses at the roots
// of their coordinate functions, other kinds by sampling with the
// transitions refined by bisection. An unbounded range needs a clipping box
// (INVALID_ARGUMENT otherwise).
qstd::qor_vector<QOR::interval> clip_to_box(const curve& c, const QOR::interval& range,
                                            const QOR::box& region, double tol);

}  // namespace intersect_internal
