/*
 * Compares two boxes axis by axis and stops at the first axis that separates them.
 */
#include "heal/veviruza/SDK/box_overlap.hpp"

#include "platform/base/tolerances.hpp"

bool boxes_overlap_resabs(const QOR::box& a, const QOR::box& b) {
    if (a.x_range().empty() || b.x_range().empty()) {
        return false;
    }
    const double resabs = QOR::get_resabs();
    for (int axis = 0; axis < 3; ++axis) {
        const QOR::interval& p = a.range(axis);
        const QOR::interval& q = b.range(axis);
        // With a slack of 0.1, [0, 1] and [1.05, 2] overlap, since 1 > 0.95.
        if (!(p.low() < q.high() + resabs && p.high() > q.low() - resabs)) {
            return false;
        }
    }
    return true;
}
