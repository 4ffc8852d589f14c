#pragma once
// The torus.
//
//   P(u, v) = centre + (R + |r| cos v) (cos u X + sin u Y) + |r| sin v N,
// with N the axis, X the u origin (perpendicular to N), Y = N x X, R the
// signed major radius and r the signed minor radius; u and v in [0, 2 pi],
// both periodic. The normal is sign(r) (cos v (cos u X + sin u Y) + sin v N):
// outwards from the tube for r > 0; negation negates r. A negative or small
// major radius is accepted: |R| < |r| gives the self-intersecting lemon and
// apple branches, whose u lines collapse on the axis where R + |r| cos v = 0
// (singular_v there). |R| = |r| is the vortex torus.

#include "platform/geom/surface.hpp"

class torus : public surface {
  public:
    // R = 2, r = 1 about the z axis.
    torus();
    // Raises INVALID_ARGUMENT for a zero axis or minor radius.
    torus(const QOR::position& centre, const QOR::unit_vector& axis, double major_radius,
          double minor_radius);
    torus(const QOR::position& centre, const QOR::unit_vector& axis, double major_radius,
          double minor_radius, const QOR::unit_vector& uv_origin_dir);

    const QOR::position& centre() const { return centre_; }
    const QOR::unit_vector& normal() const { return axis_; }
    const QOR::unit_vector& uv_origin_dir() const { return x_dir_; }
    double major_radius() const { return major_; }
    double minor_radius() const { return minor_; }
    // Writable in place (the solver scales them).
    void set_major_radius(double r) { major_ = r; }
    void set_minor_radius(double r) { minor_ = r; }
    // The tube passes through the axis: |R| <= |r|.
    bool vortex() const;

    int type() const override { return surface_kind::torus; }
    const char* type_name() const override { return "torus"; }
    surface* make_copy() const override;
    bool equals(const surface& other) const override;
    surface& negate() override;
    torus operator-() const;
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
    bool periodic_v() const override { return true; }
    double param_period_u() const override;
    double param_period_v() const override;
    QOR::box bound(const QOR::par_box* range = nullptr) const override;
    bool singular_u(double) const override { return false; }
    bool singular_v(double v) const override;
    bool point_singular(const QOR::position& p, double tol) const override;

  private:
    QOR::position centre_;
    QOR::unit_vector axis_ = QOR::z_axis;
    QOR::unit_vector x_dir_ = QOR::x_axis;
    double major_ = 2.0;
    double minor_ = 1.0;
};
