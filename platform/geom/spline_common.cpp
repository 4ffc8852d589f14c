/*
 * Frees and wraps the engine's B-spline objects and translates knots between two layouts: the full
 * array, with each knot repeated, and the engine's distinct values with multiplicities. full_knots
 * expands to the first, unwrapping a periodic spline, and split_full_knots checks such an array
 * and folds it back to one period. The remaining helpers remap knot ranges and build engine
 * arrays.
 */
#include <cmath>

#include "platform/geom/geom_errors.hpp"
#include "platform/geom/internal/spline_impl.hpp"

namespace {
// Starts not yet matched by a stop; it never drops below zero, and a surplus stop still answers 1.
int spline_starts = 0;
}

int initialize_spline() {
    ++spline_starts;
    return 1;
}

int terminate_spline() {
    if (spline_starts > 0) {
        --spline_starts;
    }
    return 1;
}

// Taking the pointer by reference lets the delete null the caller's variable, so a second call
// does nothing.
void bs2_curve_delete(bs2_curve& bs) {
    delete bs;
    bs = nullptr;
}

void bs3_curve_delete(bs3_curve& bs) {
    delete bs;
    bs = nullptr;
}

void bs3_surface_delete(bs3_surface& bs) {
    delete bs;
    bs = nullptr;
}

namespace geom_internal {

bs2_curve wrap_bs2(Handle(Geom2d_BSplineCurve) cur) {
    bs2_curve bs = QOR_NEW bs2_curve_def;
    bs->cur = std::move(cur);
    return bs;
}

bs3_curve wrap_bs3(Handle(Geom_BSplineCurve) cur) {
    bs3_curve bs = QOR_NEW bs3_curve_def;
    bs->cur = std::move(cur);
    return bs;
}

bs3_surface wrap_bs3_surface(Handle(Geom_BSplineSurface) sur) {
    bs3_surface bs = QOR_NEW bs3_surf_def;
    bs->sur = std::move(sur);
    return bs;
}

// The answer refers to the handle inside bs and is valid only while bs lives. An empty handle
// raises just as a null bs does.
const Handle(Geom_BSplineCurve) & engine_curve(const bs3_curve_def* bs, const char* where) {
    if (bs == nullptr || bs->cur.IsNull()) {
        geom_raise(geom_error::NO_SPLINE_DATA, where);
    }
    return bs->cur;
}

const Handle(Geom2d_BSplineCurve) & engine_curve(const bs2_curve_def* bs, const char* where) {
    if (bs == nullptr || bs->cur.IsNull()) {
        geom_raise(geom_error::NO_SPLINE_DATA, where);
    }
    return bs->cur;
}

const Handle(Geom_BSplineSurface) & engine_surface(const bs3_surf_def* bs, const char* where) {
    if (bs == nullptr || bs->sur.IsNull()) {
        geom_raise(geom_error::NO_SPLINE_DATA, where);
    }
    return bs->sur;
}

qstd::qor_vector<double> full_knots(const TColStd_Array1OfReal& knots,
                                    const TColStd_Array1OfInteger& mults, int degree,
                                    bool periodic) {
    qstd::qor_vector<double> flat;
    const int lo = knots.Lower();
    const int hi = knots.Upper();
    if (!periodic) {
        for (int i = lo; i <= hi; ++i) {
            for (int m = 0; m < mults(i); ++m) {
                flat.push_back(knots(i));
            }
        }
        return flat;
    }
    // One period of knots (the last distinct knot is the first one again),
    // run on by whole periods on both sides.
    std::vector<double> period_knots;
    for (int i = lo; i < hi; ++i) {
        for (int m = 0; m < mults(i); ++m) {
            period_knots.push_back(knots(i));
        }
    }
    const int n = static_cast<int>(period_knots.size());
    const double period = knots(hi) - knots(lo);
    // The first control point's support starts `degree` knots before the
    // first knot of the period.
    for (int j = -degree; j <= n + degree; ++j) {
        // Division rounded down, since C++ rounds towards zero: for n = 3, j = -1 must give wraps
        // -1 and index 2, not index -1.
        const int wraps = (j >= 0) ? j / n : -((-j + n - 1) / n);
        const int index = j - wraps * n;
        flat.push_back(period_knots[static_cast<std::size_t>(index)] + wraps * period);
    }
    return flat;
}

distinct_knots split_full_knots(const double* knots, int num_knots, int degree, bool periodic,
                                int array_poles, double knot_tol, const char* where) {
    if (knots == nullptr || degree < 1 || array_poles < degree + 1 ||
        num_knots != array_poles + degree + 1) {
        geom_raise(geom_error::INVALID_ARGUMENT, where,
                   "the knot count must be control points + degree + 1");
    }
    for (int i = 1; i < num_knots; ++i) {
        // The negated test also refuses NaN; a decrease within the tolerance passes.
        if (!(knots[i] >= knots[i - 1] - knot_tol)) {
            geom_raise(geom_error::INVALID_ARGUMENT, where, "knots must not decrease");
        }
    }
    distinct_knots out;
    const auto group = [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
            if (!out.values.empty() && std::abs(knots[i] - out.values.back()) <= knot_tol) {
                ++out.mults.back();
            } else {
                out.values.push_back(knots[i]);
                out.mults.push_back(1);
            }
        }
    };
    if (!periodic) {
        group(0, num_knots - 1);
        out.engine_poles = array_poles;
        return out;
    }
    // Periodic: the engine keeps one period, knots[degree] .. knots[degree + n],
    // with the first and last multiplicity equal to that knot's full count.
    const int n = array_poles - degree;
    // The window may cut through the copies of its end knots, so their counts are corrected below.
    group(degree, degree + n);
    int first_mult = 0;
    for (int i = 0; i < num_knots; ++i) {
        if (std::abs(knots[i] - knots[degree]) <= knot_tol) {
            ++first_mult;
        }
    }
    // A single distinct value means the period has no length.
    if (out.values.size() < 2) {
        geom_raise(geom_error::INVALID_ARGUMENT, where, "a periodic spline needs a knot span");
    }
    out.mults.front() = first_mult;
    out.mults.back() = first_mult;
    // The last knot repeats the first and is left out. At degree 3 with window 0, 0, 1, 2, 3 and n
    // = 4, the end counts become 2 and the sum is 2 + 1 + 1 = 4.
    int sum = 0;
    for (std::size_t i = 0; i + 1 < out.mults.size(); ++i) {
        sum += out.mults[i];
    }
    if (sum != n) {
        geom_raise(geom_error::INVALID_ARGUMENT, where, "the periodic knots do not fit the poles");
    }
    out.engine_poles = n;
    out.pole_shift = periodic_pole_shift(first_mult, true);
    return out;
}

int periodic_pole_shift(int first_mult, bool periodic) {
    return periodic ? first_mult - 1 : 0;
}

TColStd_Array1OfReal reparametrised_knots(const TColStd_Array1OfReal& knots, double f0, double f1,
                                          double lo, double hi) {
    TColStd_Array1OfReal out(knots.Lower(), knots.Upper());
    const double scale = (hi - lo) / (f1 - f0);
    for (int i = knots.Lower(); i <= knots.Upper(); ++i) {
        const double k = knots(i);
        // The end knots are set directly so that rounding cannot move them off lo and hi; f0 and
        // f1 must differ. Mapping 0, 1, 4 to [10, 12] uses scale 0.5 and gives 10, 10.5, 12.
        out(i) = k == f0 ? lo : (k == f1 ? hi : lo + (k - f0) * scale);
    }
    return out;
}

TColStd_Array1OfReal negated_range_knots(const TColStd_Array1OfReal& knots, double f0, double f1) {
    TColStd_Array1OfReal out(knots.Lower(), knots.Upper());
    for (int i = knots.Lower(); i <= knots.Upper(); ++i) {
        const double k = knots(i);
        // Shifts the knots from [f0, f1] to [-f1, -f0], keeping their order and spacing; they are
        // not mirrored. For [2, 5], knots 2, 3, 5 become -5, -4, -2, with both ends exact.
        out(i) = k == f0 ? -f1 : (k == f1 ? -f0 : k - (f0 + f1));
    }
    return out;
}

TColStd_Array1OfReal to_array(const std::vector<double>& values) {
    TColStd_Array1OfReal a(1, static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The engine array is numbered from 1, the vector from 0.
        a(static_cast<int>(i) + 1) = values[i];
    }
    return a;
}

TColStd_Array1OfInteger to_array(const std::vector<int>& values) {
    TColStd_Array1OfInteger a(1, static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        a(static_cast<int>(i) + 1) = values[i];
    }
    return a;
}

}  // namespace geom_internal
