/*
 * Looks for creases and collapsed regions on spline surfaces by way of the Open CASCADE B-spline
 * behind them. In one direction at a time, normal_turns walks the interior knot lines and samples
 * along each, and normals_across takes the normal from the spans on both sides. The two public
 * functions share that walk: zk_sf_check turns its angles into failed checks, and
 * get_surface_normal_discs returns the knot parameters. Both deal with other surface kinds and
 * splines without data before they ask for the engine surface.
 */
#include <Geom_BSplineSurface.hxx>
#include <Precision.hxx>

#include <algorithm>
#include <cmath>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/internal/spline_impl.hpp"
#include "platform/geom/spline.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"

namespace {

// One examined knot line: its knot parameter and the largest turn sampled along it, in radians.
struct normal_turn {
    double value;
    double angle;
};

// The span [i1, i2] (1-based knot indices) that holds t, for a sample that
// may fall on a knot.
void span_of(double t, int nb_knots, const Handle(Geom_BSplineSurface) & bs, bool in_u, int& i1,
             int& i2) {
    Standard_Integer a = 0;
    Standard_Integer b = 0;
    if (in_u) {
        bs->LocateU(t, Precision::PConfusion(), a, b);
    } else {
        bs->LocateV(t, Precision::PConfusion(), a, b);
    }
    // The lower index is 0 below the first knot and the last knot's index at the upper end, so it
    // is forced to start a real span. With 4 knots, an index of 4 becomes 3 and the span is [3,
    // 4].
    i1 = std::clamp(static_cast<int>(a), 1, nb_knots - 1);
    i2 = i1 + 1;
}

// The normal on the low and high side of a knot line, from the spans on
// either side; false where a side has no normal.
bool normals_across(const Handle(Geom_BSplineSurface) & bs, bool in_u, int knot, double across,
                    gp_Vec& low, gp_Vec& high) {
    int i1 = 0;
    int i2 = 0;
    span_of(across, in_u ? bs->NbVKnots() : bs->NbUKnots(), bs, !in_u, i1, i2);
    gp_Pnt p;
    gp_Vec du;
    gp_Vec dv;
    if (in_u) {
        const double t = bs->UKnot(knot);
        // LocalD1 uses the polynomial of the span it is given, so one point on the knot yields a
        // derivative for each side; a plain D1 could not show the jump.
        bs->LocalD1(t, across, knot - 1, knot, i1, i2, p, du, dv);
        low = du.Crossed(dv);
        bs->LocalD1(t, across, knot, knot + 1, i1, i2, p, du, dv);
        high = du.Crossed(dv);
    } else {
        const double t = bs->VKnot(knot);
        bs->LocalD1(across, t, i1, i2, knot - 1, knot, p, du, dv);
        low = du.Crossed(dv);
        bs->LocalD1(across, t, i1, i2, knot, knot + 1, p, du, dv);
        high = du.Crossed(dv);
    }
    // The caller takes the angle between the two, and gp_Vec::Angle raises on a vector of null
    // length.
    return low.Magnitude() > 1e-300 && high.Magnitude() > 1e-300;
}

// The largest turn of the normal across each interior knot line whose
// multiplicity lets the first derivative jump.
qstd::qor_vector<normal_turn> normal_turns(const Handle(Geom_BSplineSurface) & bs, bool in_u) {
    qstd::qor_vector<normal_turn> turns;
    const int degree = in_u ? bs->UDegree() : bs->VDegree();
    const int knots = in_u ? bs->NbUKnots() : bs->NbVKnots();
    const int other_knots = in_u ? bs->NbVKnots() : bs->NbUKnots();
    Standard_Real u0 = 0.0;
    Standard_Real u1 = 0.0;
    Standard_Real v0 = 0.0;
    Standard_Real v1 = 0.0;
    bs->Bounds(u0, u1, v0, v1);
    const double lo = in_u ? v0 : u0;
    const double hi = in_u ? v1 : u1;
    const int samples = 4 * other_knots + 5;
    for (int k = 2; k < knots; ++k) {
        // A knot leaves degree minus multiplicity continuous derivatives: at degree 3,
        // multiplicity 2 is still C1 and is skipped, while 3 is examined.
        if ((in_u ? bs->UMultiplicity(k) : bs->VMultiplicity(k)) < degree) {
            continue;
        }
        intersect_poll_interrupt();
        double worst = 0.0;
        for (int i = 0; i < samples; ++i) {
            // Midpoints keep the samples off both ends of the range. With 2 knots across there are
            // 13 samples, the first at 0.5/13 of the range.
            const double across = lo + (hi - lo) * (i + 0.5) / samples;
            gp_Vec low;
            gp_Vec high;
            if (normals_across(bs, in_u, k, across, low, high)) {
                worst = std::max(worst, low.Angle(high));
            }
        }
        // A line without a usable sample is still listed, with angle 0.
        turns.push_back({in_u ? bs->UKnot(k) : bs->VKnot(k), worst});
    }
    return turns;
}

// Looks for first derivatives that vanish or run parallel at 64 interior points, i/9 and j/9 for 1
// to 8. The border is not sampled, so a side shrunk to a pole does not count by itself.
bool partials_collapse(const spline& s) {
    const QOR::par_box range = s.param_range();
    constexpr int n = 9;
    const double floor = QOR::get_resabs() * QOR::get_resabs();
    for (int i = 1; i < n; ++i) {
        for (int j = 1; j < n; ++j) {
            const QOR::par_pos uv(range.u_range().interpolate(static_cast<double>(i) / n),
                                  range.v_range().interpolate(static_cast<double>(j) / n));
            QOR::position p;
            QOR::vector first[2];
            s.eval(uv, p, first);
            if (QOR::cross(first[0], first[1]).len() < floor) {
                return true;
            }
        }
    }
    return false;
}

const Handle(Geom_BSplineSurface) & engine_of(const spline& s, const char* where) {
    return geom_internal::engine_surface(s.sur(), where);
}

}  // namespace

check_status_list zk_sf_check(const surface& s, const check_status_list& requested, double tol) {
    check_status_list found;
    if (s.type() != surface_kind::spline) {
        return found;
    }
    const auto& sp = static_cast<const spline&>(s);
    if (sp.sur() == nullptr) {
        if (requested.contains(check_no_spline_data)) {
            found.add_error(check_no_spline_data);
        }
        return found;
    }
    const outcome examined = error_trap([&] {
        if (requested.contains(check_not_g1)) {
            const bool creased = intersect_guarded("zk_sf_check", [&] {
                for (bool in_u : {true, false}) {
                    for (const normal_turn& t : normal_turns(engine_of(sp, "zk_sf_check"), in_u)) {
                        // The tolerance applies to the squared angle: 0.0001 lets through turns up
                        // to 0.01 radian.
                        if (t.angle * t.angle > tol) {
                            return true;
                        }
                    }
                }
                return false;
            });
            if (creased) {
                found.add_error(check_not_g1);
            }
        }
        if (requested.contains(check_surface_degenerate) && partials_collapse(sp)) {
            found.add_error(check_surface_degenerate);
        }
    });
    // An error during the examination drops the findings and reports every requested check as
    // failed.
    return examined.ok() ? found : requested;
}

// Here the tolerance is a plain angle in radians, not a squared one. Direction 0 means u and other
// values mean v; the values come out in knot order.
int get_surface_normal_discs(const surface& s, int direction, double angle_tol,
                             qstd::qor_vector<double>& values) {
    values.clear();
    if (s.type() != surface_kind::spline) {
        return 0;
    }
    const auto& sp = static_cast<const spline&>(s);
    if (sp.sur() == nullptr) {
        return 0;
    }
    const auto turns = intersect_guarded("get_surface_normal_discs", [&] {
        return normal_turns(engine_of(sp, "get_surface_normal_discs"), direction == 0);
    });
    for (const normal_turn& t : turns) {
        if (t.angle > angle_tol) {
            values.push_back(t.value);
        }
    }
    return static_cast<int>(values.size());
}
