#pragma once
// Affine transforms of model space: x -> M x + t.
//
// Product order: a * b applies a first, then b. Builders take no centre
// point: rotations and scalings are about the origin. A null transf pointer
// argument means the identity wherever a function accepts one.

#include "platform/base/vector_types.hpp"

namespace QOR {

class transf {
  public:
    // The identity.
    transf() = default;
    // From a row-major linear part and a translation.
    transf(const double (&linear)[3][3], const vector& translation);

    bool is_identity() const { return identity_; }
    // A reflection (negative determinant).
    bool reflects() const;

    position apply(const position& p) const;
    vector apply(const vector& v) const;
    // The transformed direction, normalised again.
    unit_vector apply(const unit_vector& u) const;

    transf inverse() const;
    // The translation part as a vector.
    const vector& translation() const { return translation_; }
    // The uniform scale factor: the cube root of |det M|.
    double scaling() const;
    double linear(int row, int column) const { return m_[row][column]; }

    friend transf operator*(const transf& first, const transf& then);
    transf& operator*=(const transf& then) {
        *this = *this * then;
        return *this;
    }
    friend bool operator==(const transf& a, const transf& b);

  private:
    double m_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    vector translation_;
    bool identity_ = true;
};

inline position operator*(const position& p, const transf& t) {
    return t.apply(p);
}
inline vector operator*(const vector& v, const transf& t) {
    return t.apply(v);
}
inline unit_vector operator*(const unit_vector& u, const transf& t) {
    return t.apply(u);
}
// Applies a transform given by pointer; null is the identity.
position apply_transf(const position& p, const transf* t);

transf translate_transf(const vector& displacement);
// Rotation by `angle` radians about `axis` through the origin (right-handed).
// A zero axis raises the base error ZERO_AXIS.
transf rotate_transf(double angle, const vector& axis);
// Uniform scaling about the origin.
transf scale_transf(double factor);

}  // namespace QOR
