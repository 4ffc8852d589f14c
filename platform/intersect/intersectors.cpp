/*
 * Counts the starts of the layer in an atomic and rests each of them on a start of the spline
 * component.
 */
#include "platform/intersect/intersectors.hpp"

#include <atomic>

#include "platform/geom/spline_types.hpp"
#include "platform/intersect/intersect_errors.hpp"

namespace {

std::atomic<int> start_count{0};
std::atomic<bool> fail_start_for_test{false};

}  // namespace

int initialize_intersectors() {
    if (fail_start_for_test.load()) {
        return 0;
    }
    get_intersct_errmod();
    if (initialize_spline() == 0) {
        return 0;
    }
    // Counted only after the spline component has started, so a failure above leaves the count as
    // it was.
    ++start_count;
    return 1;
}

int terminate_intersectors() {
    int count = start_count.load();
    // A failed exchange reloads count, so racing stops cannot take it below 0.
    while (count > 0 && !start_count.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0) {
        return 0;
    }
    return terminate_spline();
}

bool intersectors_started() {
    return start_count.load() > 0;
}

void TEST_fail_intersector_start(bool fail) {
    fail_start_for_test.store(fail);
}
