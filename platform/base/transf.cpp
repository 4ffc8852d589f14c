/*
 * Builds, applies, combines and inverts transforms made of a 3x3 matrix and a translation, where a
 * point p becomes M p + t. The matrix multiplies column vectors, and the translation moves
 * positions but not vectors or directions. An identity flag, derived from the matrix and
 * translation, lets apply, inverse and the product return early, so it must be recomputed whenever
 * those change. The free functions build common transforms through the same constructor.
 */
#include "platform/base/transf.hpp"

#include <cmath>

#include "platform/base/errors.hpp"

namespace QOR {

namespace {

// Matrix entries are compared exactly, with no tolerance, so a matrix that differs from the
// identity by rounding takes the full computation.
bool is_identity_matrix(const double (&m)[3][3], const vector& t) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (m[i][j] != (i == j ? 1.0 : 0.0)) {
                return false;
            }
        }
    }
    return t.is_zero();
}

double determinant(const double (&m)[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace

transf::transf(const double (&linear)[3][3], const vector& translation)
    : translation_(translation) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m_[i][j] = linear[i][j];
        }
    }
    identity_ = is_identity_matrix(m_, translation_);
}

// A negative determinant means the matrix turns a right-handed frame into a left-handed one.
bool transf::reflects() const {
    return determinant(m_) < 0.0;
}

vector transf::apply(const vector& v) const {
    if (identity_) {
        return v;
    }
    return {m_[0][0] * v.x() + m_[0][1] * v.y() + m_[0][2] * v.z(),
            m_[1][0] * v.x() + m_[1][1] * v.y() + m_[1][2] * v.z(),
            m_[2][0] * v.x() + m_[2][1] * v.y() + m_[2][2] * v.z()};
}

position transf::apply(const position& p) const {
    if (identity_) {
        return p;
    }
    // The vector overload applies the matrix alone, so the translation is added afterwards.
    const vector linear = apply(vector(p.x(), p.y(), p.z()));
    return {linear.x() + translation_.x(), linear.y() + translation_.y(),
            linear.z() + translation_.z()};
}

unit_vector transf::apply(const unit_vector& u) const {
    if (identity_) {
        return u;
    }
    // The cast selects the vector overload; without it this function would call itself.
    // Normalising restores unit length after a scaling.
    return normalise(apply(static_cast<const vector&>(u)));
}

// The determinant is the volume factor, so its cube root is the length factor: a uniform scale of
// 2 has determinant 8 and gives 2. For an uneven scale it is the geometric mean, so factors 1, 1
// and 8 also give 2. The sign of a reflection is dropped.
double transf::scaling() const {
    return std::cbrt(std::fabs(determinant(m_)));
}

transf transf::inverse() const {
    if (identity_) {
        return *this;
    }
    const double det = determinant(m_);
    if (det == 0.0) {
        sys_error(base_error_code(base_error::INVALID_CONSTRUCTION), "singular transform");
    }
    double inv[3][3];
    // Taking the rows and columns cyclically builds the cofactor's sign into the order of the
    // products. For i = 0 and j = 1 the rows are 2, 0 and the columns 1, 2, which gives (m21 * m02
    // - m22 * m01) / det.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Cofactor of m[j][i], divided by the determinant.
            const int r0 = (j + 1) % 3;
            const int r1 = (j + 2) % 3;
            const int c0 = (i + 1) % 3;
            const int c1 = (i + 2) % 3;
            inv[i][j] = (m_[r0][c0] * m_[r1][c1] - m_[r0][c1] * m_[r1][c0]) / det;
        }
    }
    transf result;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            result.m_[i][j] = inv[i][j];
        }
    }
    // The flag must be false for the next line, or apply() would return the translation unchanged
    // instead of using the new matrix. The inverse shift is minus the inverse matrix times t:
    // scaling by 2 and moving by 4 inverts to scaling by 0.5 and moving by -2. The true flag is
    // set after that.
    result.identity_ = false;
    result.translation_ = -result.apply(translation_);
    result.identity_ = is_identity_matrix(result.m_, result.translation_);
    return result;
}

// The left operand acts first. Moving by 1 in x and then scaling by 2 gives a translation of 2 * 1
// + 0 = 2, so x = 3 goes to 2 * 3 + 2 = 8.
transf operator*(const transf& first, const transf& then) {
    if (first.identity_) {
        return then;
    }
    if (then.identity_) {
        return first;
    }
    // then(first(x)) = Mt (Mf x + tf) + tt
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = then.m_[i][0] * first.m_[0][j] + then.m_[i][1] * first.m_[1][j] +
                      then.m_[i][2] * first.m_[2][j];
        }
    }
    return transf(m, then.apply(first.translation_) + then.translation_);
}

// Exact comparison; the identity flag is left out because it follows from the values compared.
bool operator==(const transf& a, const transf& b) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (a.m_[i][j] != b.m_[i][j]) {
                return false;
            }
        }
    }
    return a.translation_ == b.translation_;
}

// A null transform leaves the point as it is.
position apply_transf(const position& p, const transf* t) {
    return t != nullptr ? t->apply(p) : p;
}

transf translate_transf(const vector& displacement) {
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    return transf(identity, displacement);
}

// Rotates about an axis through the origin by an angle in radians, following the right-hand rule:
// a quarter turn about z takes x to y, up to rounding. The axis may have any non-zero length,
// since it is normalised first.
transf rotate_transf(double angle, const vector& axis) {
    if (axis.is_zero()) {
        sys_error(base_error_code(base_error::ZERO_AXIS));
    }
    const unit_vector k = normalise(axis);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    const double x = k.x();
    const double y = k.y();
    const double z = k.z();
    const double m[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                            {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                            {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    return transf(m, vector());
}

// A negative factor also reflects, and a factor of 0 gives a matrix that inverse() rejects.
transf scale_transf(double factor) {
    const double m[3][3] = {{factor, 0, 0}, {0, factor, 0}, {0, 0, factor}};
    return transf(m, vector());
}

}  // namespace QOR
