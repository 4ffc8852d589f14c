#pragma once
// Fixtures and measures for the tables of the solver's geometric cases: a
// row solves one case in a context made without a body (maximum angle 0.001,
// maximum scale 0.001, maximum move 0.01), and when it answers 2 the output
// is applied to a copy of the moving surface and the property the case
// promises is measured there.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/transf.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/torus.hpp"

namespace case_test {

using QOR::position;
using QOR::unit_vector;
using QOR::vector;
using QOR::x_axis;
using QOR::y_axis;
using QOR::z_axis;

inline const position origin;

// Measured properties hold to this: well inside the context's same-point
// tolerance (resabs / 10) and its same-angle tolerance.
inline constexpr double length_tol = 1e-8;
inline constexpr double angle_tol = 1e-9;

struct case_row {
    std::string name;
    snap expected;
    std::function<snap(const ZM_Snap_Solver&, ZM_Trans*)> solve;
    // The error of the promised property once the output is applied; read
    // only when the row answers 2.
    std::function<double(const ZM_Trans&)> defect = nullptr;
    double tolerance = length_tol;
};

inline void run_rows(const std::vector<case_row>& rows) {
    for (const case_row& row : rows) {
        SCOPED_TRACE(row.name);
        const ZM_Snap_Solver solver(nullptr);
        ZM_Trans out;
        const snap result = row.solve(solver, &out);
        EXPECT_EQ(static_cast<int>(result), static_cast<int>(row.expected));
        if (result == 2 && row.defect) {
            EXPECT_LE(row.defect(out), row.tolerance);
        }
    }
}

template <class S>
S moved(const S& s, const ZM_Trans& t) {
    S copy(s);
    zm_transform_surface(copy, t);
    return copy;
}

// A row that runs one case method on the moving surface and its fixed
// neighbours; `measure` (may be empty) gives the property's error on the
// moving surface once moved by the output.
template <class Method, class M, class... N>
case_row method_row(std::string name, snap expected, Method method,
                    std::type_identity_t<std::function<double(const M&)>> measure, const M& moving,
                    const N&... fixed) {
    case_row row{std::move(name), expected, [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
                     return (s.*method)(moving, fixed..., out);
                 }};
    if (measure) {
        row.defect = [=](const ZM_Trans& out) { return measure(moved(moving, out)); };
    }
    return row;
}

// base turned towards `towards` (perpendicular to it) by angle.
inline unit_vector tilted(const unit_vector& base, const unit_vector& towards, double angle) {
    return QOR::normalise(base * std::cos(angle) + towards * std::sin(angle));
}

// The acute angle between the lines of u and v.
inline double line_angle(const vector& u, const vector& v) {
    const double s = QOR::cross(u, v).len() / (u.len() * v.len());
    const double c = std::abs(QOR::dot(u, v)) / (u.len() * v.len());
    return std::atan2(s, c);
}

inline double distance_to_line(const position& p, const position& root, const unit_vector& dir) {
    const vector d = p - root;
    return (d - dir * QOR::dot(d, dir)).len();
}

inline double distance_to_plane(const position& p, const plane& pl) {
    return std::abs(QOR::dot(p - pl.root_point(), pl.normal()));
}

inline double distance_to_surface(const position& p, const surface& s) {
    return QOR::distance(p, s.point_perp(p));
}

// The distance between the axis lines of two cylinders or cones.
inline double axis_distance(const cone& a, const cone& b) {
    const vector common = QOR::cross(a.direction(), b.direction());
    if (common.len() < 1e-12) {
        return distance_to_line(b.root_point(), a.root_point(), a.direction());
    }
    return std::abs(QOR::dot(b.root_point() - a.root_point(), QOR::normalise(common)));
}

inline double radius_of(const cone& k) {
    return k.major_axis().len();
}

// A true cone with its apex at `apex`, opening along `axis` with the given
// half-angle; its base circle lies `height` from the apex.
inline cone cone_from_apex(const position& apex, const unit_vector& axis, double half,
                           double height) {
    unit_vector across = perpendicular_unit_vector(axis);
    return {apex + axis * height, axis,          across * (height * std::tan(half)), 1.0,
            std::sin(half),       std::cos(half)};
}

inline plane plane_through(const position& root, const unit_vector& normal) {
    return {root, normal};
}

inline cone cylinder(const position& centre, const unit_vector& axis, double radius) {
    return cone::cylinder(centre, axis, radius);
}

// The distance from p to the spine circle of a torus.
inline double distance_to_spine(const position& p, const torus& t) {
    const vector d = p - t.centre();
    const double height = QOR::dot(d, t.normal());
    const double across = (d - t.normal() * height).len();
    return std::hypot(across - std::abs(t.major_radius()), height);
}

}  // namespace case_test
