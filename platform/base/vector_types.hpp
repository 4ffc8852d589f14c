#pragma once
// Point and direction values of model space and of parameter space.
//
// Conventions: a default position is the origin; normalise of the zero vector
// is the zero vector (it does not raise); unit_vector is a vector whose
// constructors normalise.

#include <cmath>
#include <string>

namespace QOR {

class transf;

class vector {
  public:
    constexpr vector() = default;
    constexpr vector(double x, double y, double z) : c_{x, y, z} {}

    constexpr double x() const { return c_[0]; }
    constexpr double y() const { return c_[1]; }
    constexpr double z() const { return c_[2]; }
    constexpr double component(int i) const { return c_[i]; }
    void set_x(double v) { c_[0] = v; }
    void set_y(double v) { c_[1] = v; }
    void set_z(double v) { c_[2] = v; }
    void set_component(int i, double v) { c_[i] = v; }

    double len() const { return std::sqrt(len_sq()); }
    constexpr double len_sq() const { return c_[0] * c_[0] + c_[1] * c_[1] + c_[2] * c_[2]; }
    // Exactly the zero vector.
    constexpr bool is_zero() const { return c_[0] == 0.0 && c_[1] == 0.0 && c_[2] == 0.0; }
    // Shorter than tol.
    bool is_zero(double tol) const { return len_sq() <= tol * tol; }

    vector& operator+=(const vector& v);
    vector& operator-=(const vector& v);
    vector& operator*=(double s);
    vector& operator/=(double s);
    vector& operator*=(const transf& t);

  private:
    double c_[3] = {0.0, 0.0, 0.0};
};

constexpr vector operator-(const vector& v) {
    return {-v.x(), -v.y(), -v.z()};
}
constexpr vector operator+(const vector& a, const vector& b) {
    return {a.x() + b.x(), a.y() + b.y(), a.z() + b.z()};
}
constexpr vector operator-(const vector& a, const vector& b) {
    return {a.x() - b.x(), a.y() - b.y(), a.z() - b.z()};
}
constexpr vector operator*(const vector& v, double s) {
    return {v.x() * s, v.y() * s, v.z() * s};
}
constexpr vector operator*(double s, const vector& v) {
    return v * s;
}
constexpr vector operator/(const vector& v, double s) {
    return {v.x() / s, v.y() / s, v.z() / s};
}
constexpr double dot(const vector& a, const vector& b) {
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}
constexpr vector cross(const vector& a, const vector& b) {
    return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
            a.x() * b.y() - a.y() * b.x()};
}
constexpr bool operator==(const vector& a, const vector& b) {
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

class unit_vector : public vector {
  public:
    constexpr unit_vector() = default;
    // Normalises; (0, 0, 0) stays the zero vector.
    unit_vector(double x, double y, double z);
    explicit unit_vector(const vector& v) : unit_vector(v.x(), v.y(), v.z()) {}

    unit_vector operator-() const { return from_normalised(-x(), -y(), -z()); }
    // For components known to be of unit length.
    static constexpr unit_vector from_normalised(double x, double y, double z) {
        unit_vector u;
        u.set_raw(x, y, z);
        return u;
    }

  private:
    constexpr void set_raw(double x, double y, double z) {
        *static_cast<vector*>(this) = {x, y, z};
    }
};

// The unit vector along v; the zero vector for the zero vector.
unit_vector normalise(const vector& v);

inline const unit_vector x_axis = unit_vector::from_normalised(1.0, 0.0, 0.0);
inline const unit_vector y_axis = unit_vector::from_normalised(0.0, 1.0, 0.0);
inline const unit_vector z_axis = unit_vector::from_normalised(0.0, 0.0, 1.0);

class position {
  public:
    constexpr position() = default;
    constexpr position(double x, double y, double z) : c_{x, y, z} {}

    constexpr double x() const { return c_[0]; }
    constexpr double y() const { return c_[1]; }
    constexpr double z() const { return c_[2]; }
    constexpr double coordinate(int i) const { return c_[i]; }
    void set_x(double v) { c_[0] = v; }
    void set_y(double v) { c_[1] = v; }
    void set_z(double v) { c_[2] = v; }
    void set_coordinate(int i, double v) { c_[i] = v; }

    position& operator+=(const vector& v);
    position& operator-=(const vector& v);
    position& operator*=(const transf& t);

    // "(x, y, z)" with %g.
    std::string to_string() const;

  private:
    double c_[3] = {0.0, 0.0, 0.0};
};

constexpr vector operator-(const position& a, const position& b) {
    return {a.x() - b.x(), a.y() - b.y(), a.z() - b.z()};
}
constexpr position operator+(const position& p, const vector& v) {
    return {p.x() + v.x(), p.y() + v.y(), p.z() + v.z()};
}
constexpr position operator-(const position& p, const vector& v) {
    return {p.x() - v.x(), p.y() - v.y(), p.z() - v.z()};
}
// Per-coordinate offsets, as used for the box of a point.
constexpr position operator+(const position& p, double s) {
    return {p.x() + s, p.y() + s, p.z() + s};
}
constexpr position operator-(const position& p, double s) {
    return {p.x() - s, p.y() - s, p.z() - s};
}
constexpr bool operator==(const position& a, const position& b) {
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}
inline double distance_sq(const position& a, const position& b) {
    return (a - b).len_sq();
}
inline double distance(const position& a, const position& b) {
    return (a - b).len();
}
constexpr position midpoint(const position& a, const position& b) {
    return {(a.x() + b.x()) / 2, (a.y() + b.y()) / 2, (a.z() + b.z()) / 2};
}
// The "within x" test: every coordinate difference in [-x, x] and the
// squared distance at most x squared.
bool within(const position& a, const position& b, double x);

// -------- direction tests (inputs that are not unit are normalised) --------

// |u x v| <= tol and u . v > 0.
bool parallel(const vector& u, const vector& v, double tol);
// |u x v| <= tol and u . v < 0.
bool antiparallel(const vector& u, const vector& v, double tol);
// |u x v| <= tol, either sense.
bool biparallel(const vector& u, const vector& v, double tol);
// |u . v| <= tol.
bool perpendicular(const vector& u, const vector& v, double tol);

// -------- parameter space --------

class par_vec {
  public:
    constexpr par_vec() = default;
    constexpr par_vec(double du, double dv) : du_(du), dv_(dv) {}
    constexpr double du() const { return du_; }
    constexpr double dv() const { return dv_; }
    double len() const { return std::hypot(du_, dv_); }

  private:
    double du_ = 0.0;
    double dv_ = 0.0;
};

class par_pos {
  public:
    constexpr par_pos() = default;
    constexpr par_pos(double u, double v) : u_(u), v_(v) {}
    constexpr double u() const { return u_; }
    constexpr double v() const { return v_; }
    void set_u(double u) { u_ = u; }
    void set_v(double v) { v_ = v; }

  private:
    double u_ = 0.0;
    double v_ = 0.0;
};

constexpr par_vec operator-(const par_pos& a, const par_pos& b) {
    return {a.u() - b.u(), a.v() - b.v()};
}
constexpr par_pos operator+(const par_pos& p, const par_vec& d) {
    return {p.u() + d.du(), p.v() + d.dv()};
}
constexpr par_pos operator-(const par_pos& p, const par_vec& d) {
    return {p.u() - d.du(), p.v() - d.dv()};
}
constexpr par_vec operator+(const par_vec& a, const par_vec& b) {
    return {a.du() + b.du(), a.dv() + b.dv()};
}
constexpr par_vec operator*(const par_vec& a, double s) {
    return {a.du() * s, a.dv() * s};
}
constexpr par_vec operator-(const par_vec& a) {
    return {-a.du(), -a.dv()};
}
constexpr bool operator==(const par_pos& a, const par_pos& b) {
    return a.u() == b.u() && a.v() == b.v();
}

}  // namespace QOR
