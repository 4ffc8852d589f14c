/*
 * Represents a plane by a root point, a normal, a u direction and a sign flag, and derives the v
 * direction from the last three whenever it is needed. Evaluation is then linear in u and v, and
 * projection is a pair of dot products. Code that changes the normal, the u direction or the flag
 * therefore also changes the v direction, unless the changes cancel as they do in negation. The
 * two free functions supply u directions perpendicular to a normal.
 */
#include "platform/geom/plane.hpp"

#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/geom/geom_errors.hpp"

QOR::unit_vector perpendicular_unit_vector(const QOR::vector& n) {
    // The coordinate axis least aligned with n (x first on ties), made
    // perpendicular to n: the z axis gets the x axis.
    const QOR::unit_vector u = QOR::normalise(n);
    const double ax = std::abs(u.x());
    const double ay = std::abs(u.y());
    const double az = std::abs(u.z());
    // The smallest component of a unit vector is at most 1/sqrt(3), so the part of this axis
    // perpendicular to u is at least about 0.8 long and normalises without loss of accuracy.
    const QOR::vector axis = (ax <= ay && ax <= az) ? QOR::vector(1, 0, 0)
                             : (ay <= az)           ? QOR::vector(0, 1, 0)
                                                    : QOR::vector(0, 0, 1);
    return QOR::normalise(axis - u * QOR::dot(axis, u));
}

QOR::unit_vector perpendicular_part(const QOR::unit_vector& dir, const QOR::unit_vector& n) {
    const double along = QOR::dot(dir, n);
    // Both tests are needed: a direction that is perpendicular but not of unit length must still
    // be normalised.
    if (std::abs(along) <= 1e-14 && std::abs(dir.len_sq() - 1.0) <= 1e-14) {
        return dir;
    }
    const QOR::unit_vector out = QOR::normalise(dir - n * along);
    return out.is_zero() ? perpendicular_unit_vector(n) : out;
}

plane::plane() = default;

plane::plane(const QOR::position& root, const QOR::unit_vector& normal)
    : plane(root, normal, perpendicular_unit_vector(normal)) {}

plane::plane(const QOR::position& root, const QOR::unit_vector& normal,
             const QOR::unit_vector& u_dir, bool reverse_v)
    : root_(root), normal_(normal), u_dir_(u_dir), reverse_v_(reverse_v) {
    // Also covers the two-argument constructor, which has already computed its default u direction
    // by the time this runs.
    if (normal.is_zero()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "plane", "zero normal");
    }
    u_dir_ = perpendicular_part(u_dir, normal);
}

QOR::vector plane::v_direction() const {
    const QOR::vector v = QOR::cross(normal_, u_dir_);
    return reverse_v_ ? -v : v;
}

surface* plane::make_copy() const {
    return QOR_NEW plane(*this);
}

bool plane::equals(const surface& other) const {
    const auto* p = dynamic_cast<const plane*>(&other);
    // Compares the representation, not the point set: the same plane with another root or u
    // direction is not equal.
    return p != nullptr && p->root_ == root_ && p->normal_ == normal_ && p->u_dir_ == u_dir_ &&
           p->reverse_v_ == reverse_v_ && p->limit_box().u_range() == limit_box().u_range() &&
           p->limit_box().v_range() == limit_box().v_range();
}

surface& plane::negate() {
    // The two sign changes cancel in v_direction(). For normal z and U = x, V is y; afterwards the
    // normal is -z and V = -(-z x x), which is still y.
    normal_ = -normal_;
    reverse_v_ = !reverse_v_;
    return *this;
}

plane plane::operator-() const {
    plane p(*this);
    p.negate();
    return p;
}

surface& plane::operator*=(const QOR::transf& t) {
    // Taken first, because v_direction() reads u_dir_ and normal_, which are overwritten below.
    const QOR::vector v = v_direction() * t;
    root_ = root_ * t;
    u_dir_ = u_dir_ * t;
    // The image of the parametrisation fixes the new normal; the sense
    // flag keeps the old normal's side.
    const QOR::unit_vector image_normal = QOR::normalise(QOR::cross(u_dir_, v));
    // For example, mirroring the xy plane in x turns U into -x and keeps V = y, so the normal
    // becomes -z.
    normal_ = reverse_v_ ? -image_normal : image_normal;
    return *this;
}

void plane::eval(const QOR::par_pos& uv, QOR::position& p, QOR::vector* first,
                 QOR::vector* second) const {
    const QOR::vector v_dir = v_direction();
    p = root_ + u_dir_ * uv.u() + v_dir * uv.v();
    if (first != nullptr) {
        first[0] = u_dir_;
        first[1] = v_dir;
    }
    if (second != nullptr) {
        second[0] = second[1] = second[2] = QOR::vector();
    }
}

QOR::unit_vector plane::eval_normal(const QOR::par_pos&) const {
    return normal_;
}

void plane::point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* normal,
                       const QOR::par_pos*, QOR::par_pos* actual, bool) const {
    const QOR::vector d = p - root_;
    // U and V are perpendicular unit vectors, so the dot products invert the parametrisation
    // directly. The answer is unique, and the guess is not used.
    const QOR::par_pos uv(QOR::dot(d, u_dir_), QOR::dot(d, v_direction()));
    if (foot != nullptr) {
        *foot = p - normal_ * QOR::dot(d, normal_);
    }
    if (normal != nullptr) {
        *normal = normal_;
    }
    if (actual != nullptr) {
        *actual = uv;
    }
}

QOR::par_box plane::natural_range() const {
    return {QOR::interval::infinite(), QOR::interval::infinite()};
}

QOR::box plane::bound(const QOR::par_box* range) const {
    const QOR::par_box r = range != nullptr ? *range : param_range();
    // Without four finite corners there is nothing to evaluate, so the base class handles the
    // range.
    if (!r.u_range().bounded() || !r.v_range().bounded()) {
        return surface::bound(range);
    }
    QOR::box b;
    // The map is linear, so each coordinate takes its extremes at corners of the uv rectangle and
    // four points give the exact box.
    for (double u : {r.u_range().low(), r.u_range().high()}) {
        for (double v : {r.v_range().low(), r.v_range().high()}) {
            b |= QOR::box(eval_position({u, v}));
        }
    }
    return b;
}
