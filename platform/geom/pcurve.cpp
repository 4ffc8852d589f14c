/*
 * Evaluates and edits a 2-D spline lying in a surface's parameters by calling the bs2_curve
 * functions on an owned curve and allowing for a constant offset around them. Evaluation,
 * inversion, reparametrisation and bounding go through curve_or_raise, while the range,
 * periodicity and closure queries give a default answer when there is no curve. A 3-D point comes
 * from passing the uv result to the owned surface. Copies are deep, and the destructor frees both
 * the curve and the surface.
 */
#include "platform/geom/pcurve.hpp"

#include <utility>

#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/surface.hpp"

pcurve::pcurve(bs2_curve bs, double fitol, const surface& srf, int, int, int, int) : fitol_(fitol) {
    if (bs == nullptr) {
        geom_raise(geom_error::INVALID_ARGUMENT, "pcurve", "no bs2 curve");
    }
    // The surface is copied before bs_ is set: if make_copy throws, bs still belongs to the
    // caller.
    surface_ = srf.make_copy();
    bs_ = bs;
}

pcurve::pcurve(const intcurve& ic, int index, bool negate) {
    // An index other than 1 or 2 gives null here and ends in the same error as an absent pcurve.
    const bs2_curve_def* source = index == 1 ? ic.pcur1() : (index == 2 ? ic.pcur2() : nullptr);
    const surface* srf = index == 1 ? ic.surf1() : (index == 2 ? ic.surf2() : nullptr);
    if (source == nullptr || srf == nullptr) {
        geom_raise(geom_error::NO_SPLINE_DATA, "pcurve", "the intcurve has no such pcurve");
    }
    // The owner holds the new curve while the surface is copied. A throwing constructor does not
    // run ~pcurve, so a bare pointer would leak.
    bs2_curve_owner copy(bs2_curve_copy(source));
    surface_ = srf->make_copy();
    bs_ = copy.release();
    fitol_ = ic.fitol();
    if (negate) {
        this->negate();
    }
}

pcurve::pcurve(const pcurve& other)
    : QOR::QOR_heap(), fitol_(other.fitol_), offset_(other.offset_), reversed_(other.reversed_) {
    bs2_curve_owner copy(bs2_curve_copy(other.bs_));
    surface_ = other.surface_ != nullptr ? other.surface_->make_copy() : nullptr;
    bs_ = copy.release();
}

pcurve& pcurve::operator=(const pcurve& other) {
    if (this != &other) {
        // The copy is finished before this object changes, so a throw leaves it as it was. After
        // the swaps, the destructor of the local copy frees the old curve and surface.
        pcurve copy(other);
        std::swap(bs_, copy.bs_);
        std::swap(surface_, copy.surface_);
        fitol_ = other.fitol_;
        offset_ = other.offset_;
        reversed_ = other.reversed_;
    }
    return *this;
}

pcurve::~pcurve() {
    bs2_curve_delete(bs_);
    delete surface_;
}

pcurve* pcurve::make_copy() const {
    return QOR_NEW pcurve(*this);
}

bool pcurve::operator==(const pcurve& other) const {
    // The comparison is exact, and offset and curve are compared separately: the same uv path
    // split differently between the two counts as different.
    if (reversed_ != other.reversed_ || fitol_ != other.fitol_ ||
        offset_.du() != other.offset_.du() || offset_.dv() != other.offset_.dv()) {
        return false;
    }
    if ((surface_ == nullptr) != (other.surface_ == nullptr) ||
        (surface_ != nullptr && *surface_ != *other.surface_)) {
        return false;
    }
    return bs2_curve_same(bs_, other.bs_, 0.0);
}

pcurve& pcurve::negate() {
    if (bs_ != nullptr) {
        // Only the curve's parameter is reversed. The offset is a constant added to the result, so
        // it needs no change.
        bs2_curve_reverse(bs_);
    }
    reversed_ = !reversed_;
    return *this;
}

pcurve pcurve::operator-() const {
    pcurve p(*this);
    p.negate();
    return p;
}

pcurve& pcurve::operator*=(const QOR::transf& t) {
    if (surface_ != nullptr) {
        *surface_ *= t;
    }
    return *this;
}

const bs2_curve_def* pcurve::curve_or_raise(const char* where) const {
    if (bs_ == nullptr) {
        geom_raise(geom_error::NO_SPLINE_DATA, where);
    }
    return bs_;
}

QOR::par_pos pcurve::eval_position(double t) const {
    return bs2_curve_position(t, curve_or_raise("pcurve::eval_position")) + offset_;
}

QOR::par_pos pcurve::eval_position(const QOR::position&, double t, int) const {
    return eval_position(t);
}

void pcurve::eval(double t, QOR::par_pos& uv, QOR::par_vec* d1, QOR::par_vec* d2) const {
    bs2_curve_eval(t, curve_or_raise("pcurve::eval"), uv, d1, d2);
    // The offset goes on the position alone; being constant, it drops out of both derivatives.
    uv = uv + offset_;
}

QOR::par_vec pcurve::eval_deriv(double t) const {
    QOR::par_pos uv;
    QOR::par_vec d1;
    eval(t, uv, &d1);
    return d1;
}

QOR::position pcurve::eval_3d(double t) const {
    if (surface_ == nullptr) {
        geom_raise(geom_error::NO_SPLINE_DATA, "pcurve::eval_3d", "no surface");
    }
    return surface_->eval_position(eval_position(t));
}

double pcurve::param(const QOR::par_pos& uv, const double* guess) const {
    // The inverse of evaluation: with offset (6, 0), the point (7, 1) is looked up on the bare
    // curve as (1, 1).
    return bs2_curve_invert(uv - offset_, curve_or_raise("pcurve::param"), guess);
}

QOR::interval pcurve::param_range() const {
    return bs_ != nullptr ? bs2_curve_range(bs_) : QOR::interval();
}

bool pcurve::periodic() const {
    return bs_ != nullptr && bs2_curve_periodic(bs_);
}

double pcurve::param_period() const {
    return periodic() ? param_range().length() : 0.0;
}

bool pcurve::closed() const {
    return bs_ != nullptr && bs2_curve_closed(bs_);
}

void pcurve::reparam(double t0, double t1) {
    // Called only for its check; the pointer it returns is const, and the change below needs bs_
    // itself.
    curve_or_raise("pcurve::reparam");
    bs2_curve_reparam(bs_, t0, t1);
}

QOR::par_box pcurve::bound(const QOR::interval* range) const {
    const bs2_curve_def* bs = curve_or_raise("pcurve::bound");
    if (range == nullptr) {
        return bs2_curve_box(bs, 0.0).shifted(offset_);
    }
    // The box is taken of a separate curve cut to the range, which the owner frees on return.
    bs2_curve_owner part(bs2_curve_subset(bs, *range));
    return bs2_curve_box(part.get(), 0.0).shifted(offset_);
}
