/*
 * Holds the resolutions in one shared set read by the getters; a test scope saves the whole set
 * and restores it, so nested scopes must end in reverse order.
 */
#include "platform/base/tolerances.hpp"

namespace QOR {

namespace {
tolerance_values current;
}

double get_resabs() {
    return current.resabs;
}
double get_resnor() {
    return current.resnor;
}
double get_resmch() {
    return current.resmch;
}
double get_resfit() {
    return current.resfit;
}

scoped_tolerances_for_test::scoped_tolerances_for_test(const tolerance_values& values)
    : previous_(current) {
    current = values;
}

scoped_tolerances_for_test::~scoped_tolerances_for_test() {
    current = previous_;
}

}  // namespace QOR
