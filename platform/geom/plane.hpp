#pragma once
// The plane.
//
//   P(u, v) = root + u * U + v * V,  V = s * (normal x U),
// with U the u direction (perpendicular to the normal; by default the
// perpendicular the library picks for the normal), s = +1 for a plane made
// from its normal and -1 after negation: the parametrisation stays and the
// normal turns. u and v are unbounded; no singularities.

#include "platform/geom/surface.hpp"

// A unit vector perpendicular to n, chosen the same way for the same n.
QOR::unit_vector perpendicular_unit_vector(const QOR::vector& n);
// `dir` made perpendicular to the unit vector n: unchanged, bit for bit,
// when it already is (so that restored values keep their data), the
// normalised projection otherwise, perpendicular_unit_vector(n) when that
// vanishes.
QOR::unit_vector perpendicular_part(const QOR::unit_vector& dir, const QOR::unit_vector& n);

class plane : public surface {
  public:
    // The xy plane.
    plane();
    // Raises INVALID_ARGUMENT for a zero normal.
    plane(const QOR::position& root, const QOR::unit_vector& normal);
    plane(const QOR::position& root, const QOR::unit_vector& normal, const QOR::unit_vector& u_dir,
          bool reverse_v = false);

    const QOR::position& root_point() const { return root_; }
    const QOR::unit_vector& normal() const { return normal_; }
    const QOR::unit_vector& u_direction() const { return u_dir_; }
    bool reverse_v() const { return reverse_v_; }
    QOR::vector v_direction() const;

    int type() const override { return surface_kind::plane; }
    const char* type_name() const override { return "plane"; }
    surface* make_copy() const override;
    bool equals(const surface& other) const override;
    surface& negate() override;
    plane operator-() const;
    surface& operator*=(const QOR::transf& t) override;
    void eval(const QOR::par_pos& uv, QOR::position& p, QOR::vector* first = nullptr,
              QOR::vector* second = nullptr) const override;
    QOR::unit_vector eval_normal(const QOR::par_pos& uv) const override;
    void point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* normal,
                    const QOR::par_pos* guess, QOR::par_pos* actual,
                    bool weak = false) const override;
    using surface::point_perp;
    QOR::par_box natural_range() const override;
    QOR::box bound(const QOR::par_box* range = nullptr) const override;
    bool singular_u(double) const override { return false; }
    bool singular_v(double) const override { return false; }
    bool point_singular(const QOR::position&, double) const override { return false; }

  private:
    QOR::position root_;
    QOR::unit_vector normal_ = QOR::z_axis;
    QOR::unit_vector u_dir_ = QOR::x_axis;
    bool reverse_v_ = false;
};
