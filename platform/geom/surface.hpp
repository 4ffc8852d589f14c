#pragma once
// The abstract surface value.
//
// Type codes (type()): 1 plane, 2 cone (cylinders included), 3 sphere,
// 4 torus, 5 spline. The parametrisation of each kind is written down in its
// header. Negation reverses the normal and keeps the parametrisation, so that
// curves in the parameter plane stay valid on the negated surface; for a
// reversed surface eval_normal points against Su x Sv.

#include "platform/base/box.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/memory.hpp"
#include "platform/base/transf.hpp"
#include "platform/base/vector_types.hpp"

namespace surface_kind {
inline constexpr int plane = 1;
inline constexpr int cone = 2;
inline constexpr int sphere = 3;
inline constexpr int torus = 4;
inline constexpr int spline = 5;
}  // namespace surface_kind

class surface : public QOR::QOR_heap {
  public:
    virtual ~surface();
    surface(const surface&) = default;
    surface& operator=(const surface&) = default;

    virtual int type() const = 0;
    virtual const char* type_name() const = 0;
    virtual surface* make_copy() const = 0;
    // A copy whose spline data is not shared with this one.
    virtual surface* deep_copy() const { return make_copy(); }
    // Geometric equality of the values: same kind, same defining data,
    // same limits.
    // Compares through the virtual equals; one non-virtual operator in the
    // base keeps C++20's reversed comparisons unambiguous.
    bool operator==(const surface& other) const { return equals(other); }
    virtual bool equals(const surface& other) const = 0;
    bool operator!=(const surface& other) const { return !(*this == other); }
    virtual surface& negate() = 0;
    // Moves the surface in place: points and directions are mapped, lengths
    // scaled by the transform's uniform scale.
    virtual surface& operator*=(const QOR::transf& t) = 0;

    // -------- evaluation --------
    // The point, and when asked the first partials {Su, Sv} and the second
    // partials {Suu, Suv, Svv}.
    virtual void eval(const QOR::par_pos& uv, QOR::position& p, QOR::vector* first = nullptr,
                      QOR::vector* second = nullptr) const = 0;
    QOR::position eval_position(const QOR::par_pos& uv) const;
    virtual QOR::unit_vector eval_normal(const QOR::par_pos& uv) const = 0;

    // -------- projection --------
    // The foot of p with its unit normal and uv. A guess selects the branch
    // of a periodic direction (and for kinds without a closed form starts a
    // local search); `weak` accepts a local foot near the guess. Raises
    // PROJECTION_FAILED when no foot can be found; outputs are then
    // undefined. Analytic kinds project onto the unlimited surface; a
    // spline's foot stays inside its spline's range. With a guess a spline
    // is searched locally from it (falling back to the global search only
    // when that fails), so `weak` changes nothing there; it is accepted for
    // the callers that pass it.
    virtual void point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* normal,
                            const QOR::par_pos* guess, QOR::par_pos* actual,
                            bool weak = false) const = 0;
    QOR::position point_perp(const QOR::position& p, const QOR::par_pos* guess = nullptr) const;
    QOR::par_pos param(const QOR::position& p, const QOR::par_pos* guess = nullptr) const;
    QOR::unit_vector point_normal(const QOR::position& p,
                                  const QOR::par_pos* guess = nullptr) const;
    // A model-space direction at uv as a parameter-space direction (least
    // squares in the tangent plane).
    QOR::par_vec param_dir(const QOR::vector& dir, const QOR::par_pos& uv) const;

    // -------- ranges and closure --------
    virtual QOR::par_box natural_range() const = 0;
    // The limit when limited, the natural range otherwise.
    QOR::par_box param_range() const;
    QOR::interval param_range_u() const { return param_range().u_range(); }
    QOR::interval param_range_v() const { return param_range().v_range(); }
    virtual bool periodic_u() const { return false; }
    virtual bool periodic_v() const { return false; }
    virtual double param_period_u() const { return 0.0; }
    virtual double param_period_v() const { return 0.0; }
    virtual bool closed_u() const;
    virtual bool closed_v() const;
    // A box holding the surface over `range` (the parameter range without).
    virtual QOR::box bound(const QOR::par_box* range = nullptr) const;

    bool subsetted() const { return !limit_.empty(); }
    void limit(const QOR::par_box& range);
    void unlimit() { limit_ = QOR::par_box(); }
    surface* subset(const QOR::par_box& range) const;

    // -------- singularities and discontinuities --------
    // The u (v) parameter line at that value collapses to a point.
    virtual bool singular_u(double u) const;
    virtual bool singular_v(double v) const;
    // p lies within tol of a point where the surface is singular.
    virtual bool point_singular(const QOR::position& p, double tol) const;
    virtual qstd::qor_vector<double> discontinuities_u(int order = 1) const;
    virtual qstd::qor_vector<double> discontinuities_v(int order = 1) const;
    int discontinuous_at_u(double u) const;
    int discontinuous_at_v(double v) const;
    virtual bool has_illegal_points() const { return false; }

    // Sharing control; meaningful for kinds with shared data.
    virtual void make_single_ref() {}
    virtual void change_event() {}

  protected:
    surface() = default;
    const QOR::par_box& limit_box() const { return limit_; }
    // The uv of a periodic direction moved by whole periods nearest the
    // guess, then kept inside the limit when there is one.
    QOR::par_pos settle_uv(QOR::par_pos uv, const QOR::par_pos* guess) const;
    // Writes the asked outputs of a projection whose foot is at uv.
    void write_foot(const QOR::par_pos& uv, QOR::position* foot, QOR::unit_vector* normal,
                    QOR::par_pos* actual) const;

  private:
    QOR::par_box limit_;
};

// The kind tests on a surface value.
bool SUR_is_plane(const surface* s);
bool SUR_is_cone(const surface* s);
bool SUR_is_cylinder(const surface* s);
bool SUR_is_sphere(const surface* s);
bool SUR_is_torus(const surface* s);
bool SUR_is_spline(const surface* s);
// A spline whose bs3 surface is the surface itself.
bool SUR_is_exact_spline(const surface* s);
