#pragma once
// The sphere.
//
//   P(u, v) = centre + |r| (cos v (cos u X + sin u Y) + sin v Z),
// with Z the pole direction, X the u origin (perpendicular to Z), Y = Z x X,
// u in [0, 2 pi] periodic, v in [-pi/2, pi/2]. The radius r is signed: the
// normal points outwards for r > 0 and inwards for r < 0; negation negates
// r. The u lines at v = -pi/2 and v = pi/2 are singular (the poles).

#include "platform/geom/surface.hpp"

class sphere : public surface {
  public:
    // The unit sphere at the origin.
    sphere();
    // Raises INVALID_ARGUMENT for a zero radius.
    sphere(const QOR::position& centre, double radius);
    // With the u origin e1 and the pole direction e2, in that order.
    sphere(const QOR::position& centre, double radius, const QOR::unit_vector& e1,
           const QOR::unit_vector& e2);

    const QOR::position& centre() const { return centre_; }
    double radius() const { return radius_; }
    const QOR::unit_vector& uv_origin_dir() const { return x_dir_; }
    const QOR::unit_vector& pole_dir() const { return z_dir_; }

    int type() const override { return surface_kind::sphere; }
    const char* type_name() const override { return "sphere"; }
    surface* make_copy() const override;
    bool equals(const surface& other) const override;
    surface& negate() override;
    sphere operator-() const;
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
    bool closed_v() const override { return false; }
    QOR::box bound(const QOR::par_box* range = nullptr) const override;
    bool singular_u(double) const override { return false; }
    bool singular_v(double v) const override;
    bool point_singular(const QOR::position& p, double tol) const override;

  private:
    QOR::position centre_;
    double radius_ = 1.0;
    QOR::unit_vector x_dir_ = QOR::x_axis;
    QOR::unit_vector z_dir_ = QOR::z_axis;
};
