#pragma once
// A closed interval of doubles. An end may be unbounded (infinite). An
// interval whose low end lies above its high end is empty; the default
// interval is empty and stays empty under widening and shifting.

#include <limits>

namespace QOR {

class interval {
  public:
    static constexpr double unbounded = std::numeric_limits<double>::infinity();

    // The empty interval.
    constexpr interval() = default;
    // [low, high] exactly as given: low above high makes an empty interval.
    constexpr interval(double low, double high) : low_(low), high_(high) {}
    // The single value [x, x].
    explicit constexpr interval(double x) : low_(x), high_(x) {}
    static constexpr interval infinite() { return {-unbounded, unbounded}; }

    constexpr double start_pt() const { return low_; }
    constexpr double end_pt() const { return high_; }
    constexpr double low() const { return low_; }
    constexpr double high() const { return high_; }

    constexpr bool empty() const { return low_ > high_; }
    constexpr bool bounded_below() const { return low_ > -unbounded; }
    constexpr bool bounded_above() const { return high_ < unbounded; }
    constexpr bool bounded() const { return bounded_below() && bounded_above(); }
    constexpr bool infinite_both() const { return !bounded_below() && !bounded_above(); }

    // 0 for an empty interval.
    constexpr double length() const { return empty() ? 0.0 : high_ - low_; }
    constexpr double mid_pt() const { return 0.5 * (low_ + high_); }
    constexpr double interpolate(double t) const { return low_ + t * (high_ - low_); }

    constexpr bool contains(double x, double tol = 0.0) const {
        return !empty() && x >= low_ - tol && x <= high_ + tol;
    }
    constexpr bool contains(const interval& other, double tol = 0.0) const {
        return other.empty() ||
               (!empty() && other.low_ >= low_ - tol && other.high_ <= high_ + tol);
    }
    constexpr bool overlaps(const interval& other, double tol = 0.0) const {
        return !empty() && !other.empty() && other.low_ <= high_ + tol && other.high_ >= low_ - tol;
    }

    // Both ends move outwards by t (inwards for a negative t).
    constexpr interval widened(double t) const { return {low_ - t, high_ + t}; }
    constexpr interval shifted(double d) const { return {low_ + d, high_ + d}; }
    // Clamps x into the interval on every side where it is bounded.
    constexpr double clamp(double x) const {
        if (empty()) {
            return x;
        }
        return x < low_ ? low_ : (x > high_ ? high_ : x);
    }

    constexpr interval& operator|=(const interval& other) {
        *this = *this | other;
        return *this;
    }
    constexpr interval& operator&=(const interval& other) {
        *this = *this & other;
        return *this;
    }

    // The smallest interval holding both; empty operands are neutral.
    friend constexpr interval operator|(const interval& a, const interval& b) {
        if (a.empty()) {
            return b;
        }
        if (b.empty()) {
            return a;
        }
        return {a.low_ < b.low_ ? a.low_ : b.low_, a.high_ > b.high_ ? a.high_ : b.high_};
    }
    // The common part; empty when they do not meet.
    friend constexpr interval operator&(const interval& a, const interval& b) {
        if (a.empty() || b.empty()) {
            return {};
        }
        return {a.low_ > b.low_ ? a.low_ : b.low_, a.high_ < b.high_ ? a.high_ : b.high_};
    }
    // [-high, -low], for reversed edges and coedges.
    friend constexpr interval operator-(const interval& a) { return {-a.high_, -a.low_}; }
    friend constexpr bool operator==(const interval& a, const interval& b) {
        return (a.empty() && b.empty()) || (a.low_ == b.low_ && a.high_ == b.high_);
    }

  private:
    double low_ = unbounded;
    double high_ = -unbounded;
};

}  // namespace QOR
