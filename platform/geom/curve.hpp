#pragma once
// Curve values: the abstract curve and the analytic kinds straight and
// ellipse (circles included). intcurve.hpp holds the spline kind.
//
// Type codes (type()): 1 straight, 2 ellipse, 3 intcurve. Code 4 is
// reserved and no kind reports it.
//
// Parametrisations (evaluated and projected in closed form):
//   straight  P(t) = root + t * scale * dir, t unbounded unless limited.
//   ellipse   P(t) = centre + cos t * major + sin t * ratio * (normal x major),
//             t in [0, 2 pi], periodic with period 2 pi; a circle has ratio 1.
// Negation reverses the direction of travel: the negated curve at t is the
// original at -t, and a limit [a, b] becomes [-b, -a].
//
// Projection ties: a point on the axis of a circle has every point as its
// foot; the foot is then the point at the guess, or at parameter 0 without
// one. A guess on a periodic curve selects the branch: the answer is the
// parameter of the foot nearest the guess.

#include "platform/base/box.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/memory.hpp"
#include "platform/base/transf.hpp"
#include "platform/base/vector_types.hpp"

namespace curve_type {
inline constexpr int straight = 1;
inline constexpr int ellipse = 2;
inline constexpr int intcurve = 3;
inline constexpr int reserved_point = 4;
}  // namespace curve_type

class curve : public QOR::QOR_heap {
  public:
    virtual ~curve();
    curve(const curve&) = default;
    curve& operator=(const curve&) = default;

    virtual int type() const = 0;
    virtual const char* type_name() const = 0;
    // A heap copy owned by the caller; `copy` is the same.
    virtual curve* make_copy() const = 0;
    curve* copy() const { return make_copy(); }
    // A copy whose spline data is not shared with this one.
    virtual curve* deep_copy() const { return make_copy(); }
    // Same kind, same defining data, same limits.
    // Compares through the virtual equals; one non-virtual operator in the
    // base keeps C++20's reversed comparisons unambiguous.
    bool operator==(const curve& other) const { return equals(other); }
    virtual bool equals(const curve& other) const = 0;
    bool operator!=(const curve& other) const { return !(*this == other); }
    // Reverses in place (see the header comment).
    virtual curve& negate() = 0;
    // Moves the curve in place.
    virtual curve& operator*=(const QOR::transf& t) = 0;

    // -------- evaluation --------
    virtual void eval(double t, QOR::position& p, QOR::vector* d1 = nullptr,
                      QOR::vector* d2 = nullptr) const = 0;
    QOR::position eval_position(double t) const;
    QOR::vector eval_deriv(double t) const;
    // The unit tangent; zero where the derivative vanishes.
    QOR::unit_vector eval_direction(double t) const;
    // The curvature vector (towards the centre, of length 1 / radius).
    QOR::vector eval_curvature(double t) const;

    // -------- projection --------
    // The foot of p on the curve with its unit tangent, curvature and
    // parameter. A guess selects the branch (and for kinds without a closed
    // form starts a local search); `weak` accepts a local foot near the
    // guess. Raises PROJECTION_FAILED when no foot can be found; outputs are
    // then undefined.
    virtual void point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* tangent,
                            QOR::vector* curvature, const double* guess, double* actual,
                            bool weak = false) const = 0;
    QOR::position point_perp(const QOR::position& p, const double* guess = nullptr) const;
    QOR::position closest_point(const QOR::position& p, const double* guess = nullptr) const;
    double param(const QOR::position& p, const double* guess = nullptr) const;
    QOR::unit_vector point_direction(const QOR::position& p, const double* guess = nullptr) const;

    // -------- ranges --------
    // The limit when limited, the kind's natural range otherwise.
    QOR::interval param_range() const;
    virtual QOR::interval natural_range() const = 0;
    virtual bool periodic() const { return false; }
    // The period, 0 when not periodic.
    virtual double param_period() const { return 0.0; }
    // Periodic, or a bounded range whose ends meet within resabs.
    bool closed() const;
    // Arc length between two parameters, never negative.
    virtual double length(double t0, double t1) const;
    // The parameter at the signed arc length from `base`.
    virtual double length_param(double base, double arc_length) const;
    // The parameter halfway along the arc length over [t0, t1], t0 <= t1.
    virtual double length_middle(double t0, double t1) const;

    bool subsetted() const { return !limit_.empty(); }
    // Limits the curve to `range` (within the natural range when bounded).
    void limit(const QOR::interval& range);
    void unsubset() { limit_ = QOR::interval(); }
    void unlimit() { unsubset(); }
    // A new curve limited to `range`.
    curve* subset(const QOR::interval& range) const;

    // A box holding the curve over `range` (the parameter range without one).
    virtual QOR::box bound(const QOR::interval* range = nullptr) const;

  protected:
    curve() = default;
    const QOR::interval& limit_range() const { return limit_; }
    void set_limit_raw(const QOR::interval& range) { limit_ = range; }
    // Negation maps [a, b] to [-b, -a].
    void negate_limit() { limit_ = subsetted() ? -limit_ : limit_; }
    // Finishes a projection: branch choice for periodic curves and outputs.
    void write_foot(double t, const QOR::position& p, const double* guess, QOR::position* foot,
                    QOR::unit_vector* tangent, QOR::vector* curvature, double* actual) const;
    // The parameter clamped into a bounded limit.
    double keep_in_limit(double t, const QOR::position& p) const;

  private:
    QOR::interval limit_;
};

class straight : public curve {
  public:
    // The x axis through the origin.
    straight() = default;
    straight(const QOR::position& root, const QOR::unit_vector& dir, double param_scale = 1.0);

    const QOR::position& root_point() const { return root_; }
    const QOR::unit_vector& direction() const { return dir_; }
    double param_scale() const { return scale_; }

    int type() const override { return curve_type::straight; }
    const char* type_name() const override { return "straight"; }
    curve* make_copy() const override;
    bool equals(const curve& other) const override;
    curve& negate() override;
    straight operator-() const;
    curve& operator*=(const QOR::transf& t) override;
    void eval(double t, QOR::position& p, QOR::vector* d1 = nullptr,
              QOR::vector* d2 = nullptr) const override;
    void point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* tangent,
                    QOR::vector* curvature, const double* guess, double* actual,
                    bool weak = false) const override;
    using curve::point_perp;
    QOR::interval natural_range() const override { return QOR::interval::infinite(); }
    double length(double t0, double t1) const override;
    double length_param(double base, double arc_length) const override;
    double length_middle(double t0, double t1) const override;

  private:
    QOR::position root_;
    QOR::unit_vector dir_ = QOR::x_axis;
    double scale_ = 1.0;
};

class ellipse : public curve {
  public:
    // The unit circle about the z axis.
    ellipse();
    // Raises INVALID_ARGUMENT for a zero normal or major axis, a major axis
    // not perpendicular to the normal, or a ratio outside (0, 1].
    ellipse(const QOR::position& centre, const QOR::unit_vector& normal,
            const QOR::vector& major_axis, double radius_ratio = 1.0);

    const QOR::position& centre() const { return centre_; }
    const QOR::unit_vector& normal() const { return normal_; }
    const QOR::vector& major_axis() const { return major_; }
    double radius_ratio() const { return ratio_; }
    double major_radius() const { return major_.len(); }
    double minor_radius() const { return major_.len() * ratio_; }
    QOR::vector minor_axis() const { return QOR::cross(normal_, major_) * ratio_; }
    bool is_circle() const;

    int type() const override { return curve_type::ellipse; }
    const char* type_name() const override { return "ellipse"; }
    curve* make_copy() const override;
    bool equals(const curve& other) const override;
    curve& negate() override;
    ellipse operator-() const;
    curve& operator*=(const QOR::transf& t) override;
    void eval(double t, QOR::position& p, QOR::vector* d1 = nullptr,
              QOR::vector* d2 = nullptr) const override;
    void point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* tangent,
                    QOR::vector* curvature, const double* guess, double* actual,
                    bool weak = false) const override;
    using curve::point_perp;
    QOR::interval natural_range() const override;
    bool periodic() const override { return true; }
    double param_period() const override;
    double length(double t0, double t1) const override;
    double length_middle(double t0, double t1) const override;

  private:
    double foot_parameter(const QOR::position& p, const double* guess) const;

    QOR::position centre_;
    QOR::unit_vector normal_ = QOR::z_axis;
    QOR::vector major_{1.0, 0.0, 0.0};
    double ratio_ = 1.0;
};

// Whether two one-sided derivatives of the given order (1 to 3) differ:
// in direction beyond resnor for order 1, in value beyond resabs (relative
// to their size) otherwise.
bool test_discontinuity(const QOR::vector& left, const QOR::vector& right, int order);

// The kind tests on a curve value.
bool CUR_is_straight(const curve* c);
bool CUR_is_ellipse(const curve* c);
bool CUR_is_circle(const curve* c);
bool CUR_is_intcurve(const curve* c);
bool CUR_is_exact_intcurve(const curve* c);
bool CUR_is_par_intcurve(const curve* c);
bool CUR_is_int_intcurve(const curve* c);
