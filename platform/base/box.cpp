/*
 * Builds, measures, combines and transforms axis-aligned boxes by working on one interval per
 * axis. Union, intersection and enclosure deal with empty boxes first, so the interval operations
 * see just boxes that count as non-empty. The compound operators and transformed go through the
 * same union and intersection.
 */
#include "platform/base/box.hpp"

#include <algorithm>
#include <cmath>

#include "platform/base/transf.hpp"

namespace QOR {

box::box(const position& a, const position& b)
    : x_(std::min(a.x(), b.x()), std::max(a.x(), b.x())),
      y_(std::min(a.y(), b.y()), std::max(a.y(), b.y())),
      z_(std::min(a.z(), b.z()), std::max(a.z(), b.z())) {}

// The infinite low end tells the void box from the unset one, which is also empty but has low end
// 1.
bool box::is_void() const {
    return x_.empty() && std::isinf(x_.low());
}

double box::diagonal() const {
    return is_void() ? 0.0 : std::sqrt(diameter_sq());
}

double box::diameter_sq() const {
    // Keeps infinite ends out of the subtraction. The unset box passes through: (0,0,0) - (1,1,1)
    // has squared length 3.
    if (is_void()) {
        return 0.0;
    }
    return (high() - low()).len_sq();
}

box& box::operator|=(const box& other) {
    *this = *this | other;
    return *this;
}

box& box::operator&=(const box& other) {
    *this = *this & other;
    return *this;
}

bool box::contains(const position& p, double tol) const {
    return x_.contains(p.x(), tol) && y_.contains(p.y(), tol) && z_.contains(p.z(), tol);
}

bool box::overlaps(const box& other, double tol) const {
    return x_.overlaps(other.x_, tol) && y_.overlaps(other.y_, tol) && z_.overlaps(other.z_, tol);
}

box box::transformed(const transf& t) const {
    // An empty box has no real corners to move, so it is returned as it is and an unset box stays
    // unset.
    if (empty() || t.is_identity()) {
        return *this;
    }
    box result;
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner pick the high end in x, y and z: corner 5 is high x, low y,
        // high z.
        const position p((corner & 1) != 0 ? x_.high() : x_.low(),
                         (corner & 2) != 0 ? y_.high() : y_.low(),
                         (corner & 4) != 0 ? z_.high() : z_.low());
        result |= box(t.apply(p));
    }
    return result;
}

box operator|(const box& a, const box& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    return {a.x_range() | b.x_range(), a.y_range() | b.y_range(), a.z_range() | b.z_range()};
}

box operator&(const box& a, const box& b) {
    if (a.empty() || b.empty()) {
        return {};
    }
    return {a.x_range() & b.x_range(), a.y_range() & b.y_range(), a.z_range() & b.z_range()};
}

bool operator>>(const box& a, const box& b) {
    // Tested before a, so an empty box encloses another empty box.
    if (b.empty()) {
        return true;
    }
    if (a.empty()) {
        return false;
    }
    return a.x_range().contains(b.x_range()) && a.y_range().contains(b.y_range()) &&
           a.z_range().contains(b.z_range());
}

par_box::par_box(const par_pos& a, const par_pos& b)
    : u_(std::min(a.u(), b.u()), std::max(a.u(), b.u())),
      v_(std::min(a.v(), b.v()), std::max(a.v(), b.v())) {}

}  // namespace QOR
