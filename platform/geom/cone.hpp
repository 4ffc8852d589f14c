#pragma once
// The cone, cylinders included.
//
// Data: the base ellipse (centre on the axis, normal = the axis, major axis
// M whose length is the base radius, radius ratio r), the signed sine s and
// cosine c of the half-angle, and a u parameter scale.
//   P(u, v) = centre + f(v) * (cos u' M + sin u' r (axis x M)) + v c' axis,
//   f(v) = 1 + v s' / |M|,  u' = u / scale,
// with (s', c') = (s, c) when c >= 0 and (-s, -c) otherwise, so that v is
// the signed distance along the generator away from the base in the
// direction of the axis. u is periodic with period 2 pi * scale; v is
// unbounded. The normal points away from the axis when c > 0 and towards it
// when c < 0: negation negates s and c and keeps the parametrisation.
// A cylinder has |s| < resnor. The v line at the apex, v = -|M| / s', is
// singular (singular_v).

#include "platform/geom/curve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/surface.hpp"

class cone : public surface {
  public:
    // The unit cylinder about the z axis.
    cone();
    // Raises INVALID_ARGUMENT when sine and cosine are both 0, or the base
    // is degenerate.
    cone(const QOR::position& centre, const QOR::unit_vector& axis, const QOR::vector& major_axis,
         double radius_ratio, double sine_angle, double cosine_angle, double u_param_scale = 0.0);
    cone(const ellipse& base, double sine_angle, double cosine_angle, double u_param_scale = 0.0);
    // A circular cylinder.
    static cone cylinder(const QOR::position& centre, const QOR::unit_vector& axis, double radius);

    const ellipse& base() const { return base_; }
    const QOR::position& root_point() const { return base_.centre(); }
    const QOR::unit_vector& direction() const { return base_.normal(); }
    const QOR::vector& major_axis() const { return base_.major_axis(); }
    double radius_ratio() const { return base_.radius_ratio(); }
    double sine_angle() const { return sine_; }
    double cosine_angle() const { return cosine_; }
    // 1 when made with 0 (the natural scale).
    double u_param_scale() const { return u_scale_; }
    void set_sine_angle(double s) { sine_ = s; }
    void set_cosine_angle(double c) { cosine_ = c; }
    bool cylinder() const;
    bool circular() const { return base_.radius_ratio() == 1.0; }
    // Raises INVALID_ARGUMENT for a cylinder.
    QOR::position get_apex() const;
    // The distance of p from the cone is at most tol.
    bool test_point_tol(const QOR::position& p, double tol) const;

    int type() const override { return surface_kind::cone; }
    const char* type_name() const override { return "cone"; }
    surface* make_copy() const override;
    bool equals(const surface& other) const override;
    surface& negate() override;
    cone operator-() const;
    surface& operator*=(const QOR::transf& t) override;
    void eval(const QOR::par_pos& uv, QOR::position& p, QOR::vector* first = nullptr,
              QOR::vector* second = nullptr) const override;
    QOR::unit_vector eval_normal(const QOR::par_pos& uv) const override;
    void point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* normal,
                    const QOR::par_pos* guess, QOR::par_pos* actual,
                    bool weak = false) const override;
    using surface::point_perp;
    QOR::par_box natural_range() const override;
    bool periodic_u() const override { return true; }
    double param_period_u() const override;
    bool singular_u(double) const override { return false; }
    bool singular_v(double v) const override;
    bool point_singular(const QOR::position& p, double tol) const override;

  private:
    // (s', c'): the generator direction with c' >= 0.
    double gen_sine() const { return cosine_ < 0.0 ? -sine_ : sine_; }
    double gen_cosine() const { return std::abs(cosine_); }
    void validate() const;

    ellipse base_;
    double sine_ = 0.0;
    double cosine_ = 1.0;
    double u_scale_ = 1.0;
};
