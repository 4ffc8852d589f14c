/*
 * Gives the point and direction classes their compound assignments, normalisation, text form and
 * tolerance tests. The compound operators compute a whole new value first and then assign it, so
 * `v -= v` reads its operand before it changes. The four direction tests share one helper that
 * normalises both inputs, so their tolerances bound the sine or cosine of the angle whatever the
 * lengths.
 */
#include "platform/base/vector_types.hpp"

#include <cmath>
#include <cstdio>

#include "platform/base/transf.hpp"

namespace QOR {

vector& vector::operator+=(const vector& v) {
    *this = *this + v;
    return *this;
}
vector& vector::operator-=(const vector& v) {
    *this = *this - v;
    return *this;
}
vector& vector::operator*=(double s) {
    *this = *this * s;
    return *this;
}
vector& vector::operator/=(double s) {
    *this = *this / s;
    return *this;
}
vector& vector::operator*=(const transf& t) {
    *this = t.apply(*this);
    return *this;
}

unit_vector::unit_vector(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    // The exact test only guards the division, which would give NaN; any other length is scaled,
    // so (3, 0, 4) becomes (0.6, 0, 0.8).
    if (length == 0.0) {
        set_raw(0.0, 0.0, 0.0);
    } else {
        set_raw(x / length, y / length, z / length);
    }
}

unit_vector normalise(const vector& v) {
    return unit_vector(v.x(), v.y(), v.z());
}

position& position::operator+=(const vector& v) {
    *this = *this + v;
    return *this;
}
position& position::operator-=(const vector& v) {
    *this = *this - v;
    return *this;
}
position& position::operator*=(const transf& t) {
    *this = t.apply(*this);
    return *this;
}

std::string position::to_string() const {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", c_[0], c_[1], c_[2]);
    return text;
}

bool within(const position& a, const position& b, double x) {
    const vector d = a - b;
    // With x = 1 a difference of (0.8, 0.8, 0) passes the coordinate tests but fails here, as 1.28
    // > 1. A negative x never matches.
    return std::fabs(d.x()) <= x && std::fabs(d.y()) <= x && std::fabs(d.z()) <= x &&
           d.len_sq() <= x * x;
}

namespace {
struct direction_pair {
    double cross_len;
    double dot;
};
// A zero input gives 0 for both members: neither parallel nor antiparallel, yet biparallel and
// perpendicular for any tol >= 0.
direction_pair compare_directions(const vector& u, const vector& v) {
    const unit_vector a = normalise(u);
    const unit_vector b = normalise(v);
    return {cross(a, b).len(), dot(a, b)};
}
}  // namespace

bool parallel(const vector& u, const vector& v, double tol) {
    const direction_pair d = compare_directions(u, v);
    return d.cross_len <= tol && d.dot > 0.0;
}

bool antiparallel(const vector& u, const vector& v, double tol) {
    const direction_pair d = compare_directions(u, v);
    return d.cross_len <= tol && d.dot < 0.0;
}

bool biparallel(const vector& u, const vector& v, double tol) {
    return compare_directions(u, v).cross_len <= tol;
}

bool perpendicular(const vector& u, const vector& v, double tol) {
    return std::fabs(compare_directions(u, v).dot) <= tol;
}

}  // namespace QOR
