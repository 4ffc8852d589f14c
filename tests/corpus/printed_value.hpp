#pragma once
// Comparing a measured value with the one a manifest prints.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace corpus {

// The manifest prints six significant digits: agreement is to half a unit of
// the last one, and to a millionth of the model's scale near zero.
inline double printed_tolerance(double printed, double scale) {
    double tol = 1e-6 * std::abs(scale);
    if (printed != 0.0) {
        const double last_digit = std::pow(10.0, std::floor(std::log10(std::abs(printed))) - 5);
        tol = std::max(tol, 0.5 * last_digit);
    }
    return tol;
}

// Agreement to the printed tolerance; beyond it by `allowance`, what a known
// change of the model may shift the value.
inline void expect_printed_value(double actual, double printed, double scale, const char* what,
                                 double allowance = 0.0) {
    EXPECT_NEAR(actual, printed, printed_tolerance(printed, scale) + allowance) << what;
}

}  // namespace corpus
