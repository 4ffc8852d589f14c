#pragma once
// Axis-aligned boxes in model space and in parameter space.
//
// Two kinds of "no box" exist and are kept apart:
// - the default box is void: every interval is empty at infinity, so it stays
//   empty when widened, is neutral in a union and has diagonal 0; an entity
//   whose box could not be computed keeps it and is never a candidate;
// - the unset box has every interval running from 1 to 0: its low corner is
//   (1, 1, 1), its high corner (0, 0, 0), its diagonal sqrt(3). It is empty
//   and neutral in a union, but widening by t >= 0.5 makes it a real box
//   around (0.5, 0.5, 0.5). Callers that measure a body before its box is
//   known rely on that diagonal.
// A box is empty when its x interval is empty.

#include "platform/base/interval.hpp"
#include "platform/base/vector_types.hpp"

namespace QOR {

class transf;

class box {
  public:
    constexpr box() = default;
    constexpr box(const interval& x, const interval& y, const interval& z) : x_(x), y_(y), z_(z) {}
    // The box spanned by two corners, in any order.
    box(const position& a, const position& b);
    // The box of one point.
    explicit box(const position& p) : box(p, p) {}
    static constexpr box unset() { return {{1.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}}; }

    constexpr const interval& x_range() const { return x_; }
    constexpr const interval& y_range() const { return y_; }
    constexpr const interval& z_range() const { return z_; }
    constexpr const interval& range(int axis) const {
        return axis == 0 ? x_ : (axis == 1 ? y_ : z_);
    }

    position low() const { return {x_.low(), y_.low(), z_.low()}; }
    position high() const { return {x_.high(), y_.high(), z_.high()}; }
    position mid() const { return {x_.mid_pt(), y_.mid_pt(), z_.mid_pt()}; }

    constexpr bool empty() const { return x_.empty(); }
    // The void default box (as opposed to the unset box).
    bool is_void() const;
    // |high - low|; 0 for the void box.
    double diagonal() const;
    double diameter_sq() const;

    // Every low end down by t and every high end up by t.
    box widened(double t) const { return {x_.widened(t), y_.widened(t), z_.widened(t)}; }
    box& operator|=(const box& other);
    box& operator&=(const box& other);

    bool contains(const position& p, double tol = 0.0) const;
    bool overlaps(const box& other, double tol = 0.0) const;

    // The box of the eight transformed corners.
    box transformed(const transf& t) const;

  private:
    interval x_, y_, z_;
};

// Union: empty boxes (void or unset) are neutral.
box operator|(const box& a, const box& b);
box operator&(const box& a, const box& b);
// a >> b: a encloses b. Every box encloses an empty one; an empty box
// encloses nothing else.
bool operator>>(const box& a, const box& b);
inline bool operator<<(const box& a, const box& b) {
    return b >> a;
}

class par_box {
  public:
    constexpr par_box() = default;
    constexpr par_box(const interval& u, const interval& v) : u_(u), v_(v) {}
    par_box(const par_pos& a, const par_pos& b);

    constexpr const interval& u_range() const { return u_; }
    constexpr const interval& v_range() const { return v_; }
    constexpr bool empty() const { return u_.empty() || v_.empty(); }
    par_pos low() const { return {u_.low(), v_.low()}; }
    par_pos high() const { return {u_.high(), v_.high()}; }

    par_box widened(double t) const { return {u_.widened(t), v_.widened(t)}; }
    par_box shifted(const par_vec& d) const { return {u_.shifted(d.du()), v_.shifted(d.dv())}; }
    bool contains(const par_pos& p, double tol = 0.0) const {
        return u_.contains(p.u(), tol) && v_.contains(p.v(), tol);
    }
    friend par_box operator|(const par_box& a, const par_box& b) {
        if (a.empty()) {
            return b;
        }
        if (b.empty()) {
            return a;
        }
        return {a.u_ | b.u_, a.v_ | b.v_};
    }

  private:
    interval u_, v_;
};

}  // namespace QOR
