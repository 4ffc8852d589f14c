#pragma once
// The parameter-space curve on a surface.
//
//   uv(t) = bs2(t) + offset,   3-D point S(uv(t)).
// A pcurve owns its bs2 curve and a copy of its surface. Negation reverses
// the bs2 curve (t becomes -t) and flips reversed().

#include "platform/base/box.hpp"
#include "platform/base/memory.hpp"
#include "platform/base/transf.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"

class surface;
class intcurve;

class pcurve : public QOR::QOR_heap {
  public:
    // No curve: evaluation raises NO_SPLINE_DATA.
    pcurve() = default;
    // Takes bs over only when it succeeds; the surface is copied. The four
    // trailing ints are kept for callers that pass them (-1: default).
    pcurve(bs2_curve bs, double fitol, const surface& srf, int = -1, int = -1, int = -1, int = -1);
    // The support pcurve (index 1 or 2) of an intcurve, on that support
    // surface; negated when `negate` is set. Raises NO_SPLINE_DATA when the
    // intcurve has none.
    pcurve(const intcurve& ic, int index, bool negate = false);
    pcurve(const pcurve& other);
    pcurve& operator=(const pcurve& other);
    ~pcurve();

    pcurve* make_copy() const;
    bool operator==(const pcurve& other) const;
    bool operator!=(const pcurve& other) const { return !(*this == other); }
    pcurve& negate();
    pcurve operator-() const;
    // Moves the surface; the parameters stay.
    pcurve& operator*=(const QOR::transf& t);

    const bs2_curve_def* cur() const { return bs_; }
    const surface* surf() const { return surface_; }
    double fitol() const { return fitol_; }
    bool reversed() const { return reversed_; }
    // Sets the flag alone, for a restorer whose bs2 curve is already
    // reversed; negate() is the operation that reverses.
    void set_reversed_flag(bool reversed) { reversed_ = reversed; }
    const QOR::par_vec& offset() const { return offset_; }
    void set_offset(const QOR::par_vec& offset) { offset_ = offset; }
    // Increases the offset by d.
    void shift(const QOR::par_vec& d) { offset_ = offset_ + d; }

    QOR::par_pos eval_position(double t) const;
    // The same, in the form the trapped wrappers call; the position is not
    // needed by this kind.
    QOR::par_pos eval_position(const QOR::position& near, double t, int approx_ok) const;
    void eval(double t, QOR::par_pos& uv, QOR::par_vec* d1 = nullptr,
              QOR::par_vec* d2 = nullptr) const;
    QOR::par_vec eval_deriv(double t) const;
    // The 3-D point S(uv(t)).
    QOR::position eval_3d(double t) const;
    // The parameter of the point of the pcurve nearest uv.
    double param(const QOR::par_pos& uv, const double* guess = nullptr) const;

    QOR::interval param_range() const;
    bool periodic() const;
    // The period; 0 when not periodic.
    double param_period() const;
    bool closed() const;
    // Linear reparametrisation to [t0, t1].
    void reparam(double t0, double t1);
    // The uv box over `range` (the whole range without one).
    QOR::par_box bound(const QOR::interval* range = nullptr) const;

  private:
    const bs2_curve_def* curve_or_raise(const char* where) const;

    bs2_curve bs_ = nullptr;
    surface* surface_ = nullptr;
    double fitol_ = 0.0;
    QOR::par_vec offset_;
    bool reversed_ = false;
};
