/*
 * Picks the working tolerance from the caller's options.
 */
#pragma once

#include "platform/base/tolerances.hpp"
#include "platform/intersect/intersections.hpp"

namespace intersect_internal {

inline double resolved_tolerance(const intersect_options& options) {
    // Zero, negative and NaN tolerances all fall back to resabs.
    return options.tolerance > 0.0 ? options.tolerance : QOR::get_resabs();
}

}  // namespace intersect_internal
