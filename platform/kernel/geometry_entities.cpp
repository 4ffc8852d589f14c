/*
 * Guards geometry that several entities may share: reading a missing value raises, and a change in
 * place follows a fixed sequence. equation_for_update() checks that there is a value, calls
 * backup() and advances the geometry epoch before it hands the reference out, and transform() of a
 * surface or curve takes that path. APOINT::set_coords does the same for a position, which needs
 * no check. Box queries answer the default box where the geometry raises an obri_exception.
 */
#include "platform/kernel/geometry_entities.hpp"

#include <atomic>
#include <cstdint>

#include "platform/base/errors.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/kernel/internal/geometry_epoch.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"

ENTITY_DEFINE(SURFACE, ENTITY, SURFACE_TYPE, 1, "surface")
ENTITY_DEFINE(CURVE, ENTITY, CURVE_TYPE, 1, "curve")
ENTITY_DEFINE(PCURVE, ENTITY, PCURVE_TYPE, 1, "pcurve")
ENTITY_DEFINE(APOINT, ENTITY, APOINT_TYPE, 1, "point")

namespace {

template <class Value>
Value& value_or_raise(const kernel_geometry::value_owner<Value>& owner, const char* where) {
    // The dereference below counts on sys_error raising instead of returning.
    if (!owner) {
        sys_error(kernel_api_error_code(kernel_api_error::NO_GEOMETRY),
                  std::string(where) + ": the entity has no geometry value");
    }
    return *owner.get();
}

// A box that failed to come out of the geometry is the default box, so that
// an entity without a usable box is never a candidate of a box search.
template <class Compute>
QOR::box box_or_default(const QOR::transf* t, Compute&& compute) {
    // The transform runs inside the try as well, so an obri_exception from it also ends in the
    // default box; other exceptions pass through.
    try {
        QOR::box b = compute();
        return t != nullptr ? b.transformed(*t) : b;
    } catch (const obri_exception&) {
        return QOR::box();
    }
}

}  // namespace

// -------- SURFACE --------

const surface& SURFACE::equation() const {
    return value_or_raise(value_, "SURFACE::equation");
}

surface& SURFACE::equation_for_update() {
    surface& s = value_or_raise(value_, "SURFACE::equation_for_update");
    backup();
    // The box memos are keyed on entity addresses, which stay the same when a value changes in
    // place, so the epoch is what makes them stale. It advances once, when the reference is handed
    // out: finish writing through it before asking for boxes again.
    kernel_internal::advance_geometry_epoch();
    // The backup may share spline data with the value; the change must not
    // reach it.
    value_.get()->make_single_ref();
    return s;
}

void SURFACE::transform(const QOR::transf& t) {
    equation_for_update() *= t;
}

QOR::box SURFACE::make_box(const QOR::par_box* range, const QOR::transf* t) const {
    if (!value_) {
        return QOR::box();
    }
    return box_or_default(t, [&] { return value_.get()->bound(range); });
}

void SURFACE::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    if (value_) {
        out.field("equation", value_.get()->type_name());
    }
}

// -------- CURVE --------

const curve& CURVE::equation() const {
    return value_or_raise(value_, "CURVE::equation");
}

curve& CURVE::equation_for_update() {
    curve& c = value_or_raise(value_, "CURVE::equation_for_update");
    backup();
    kernel_internal::advance_geometry_epoch();
    // The type test makes the cast valid; the call keeps later writes away from data the backup
    // may share.
    if (c.type() == curve_type::intcurve) {
        static_cast<intcurve&>(c).make_single_ref();
    }
    return c;
}

void CURVE::transform(const QOR::transf& t) {
    equation_for_update() *= t;
}

bool CURVE::param_of(const QOR::position& p, double& t) const {
    if (!value_) {
        return false;
    }
    try {
        // When param raises, the assignment never happens and the caller's t keeps its old value.
        t = value_.get()->param(p);
        return true;
    } catch (const obri_exception&) {
        return false;
    }
}

QOR::box CURVE::make_box(const QOR::interval* range, const QOR::transf* t) const {
    if (!value_) {
        return QOR::box();
    }
    return box_or_default(t, [&] { return value_.get()->bound(range); });
}

void CURVE::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    if (value_) {
        out.field("equation", value_.get()->type_name());
    }
}

// -------- PCURVE --------

PCURVE::PCURVE(const pcurve& value) : value_(value.make_copy()) {}

PCURVE::PCURVE(const intcurve& ic, int index, bool negate)
    : value_(new pcurve(ic, index, negate)) {}

const pcurve& PCURVE::equation() const {
    return value_or_raise(value_, "PCURVE::equation");
}

pcurve& PCURVE::equation_for_update() {
    pcurve& p = value_or_raise(value_, "PCURVE::equation_for_update");
    backup();
    kernel_internal::advance_geometry_epoch();
    return p;
}

void PCURVE::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    if (value_) {
        out.field("equation", "pcurve");
    }
}

// -------- the epoch of in-place changes --------

namespace {

// One counter serves all geometry, so changing any of it outdates every remembered box: a face box
// remembered at 5 is computed again once set_coords on an unrelated point makes the count 6.
std::atomic<std::uint64_t> epoch_of_geometry{1};

}  // namespace

std::uint64_t kernel_internal::geometry_epoch() {
    return epoch_of_geometry.load(std::memory_order_relaxed);
}

void kernel_internal::advance_geometry_epoch() {
    // Relaxed order loses no increment but publishes nothing else, so it does not make the
    // geometry change itself visible to other threads.
    epoch_of_geometry.fetch_add(1, std::memory_order_relaxed);
}

bool kernel_internal::is_geometry_entity(const ENTITY* e) {
    return is_SURFACE(e) || is_CURVE(e) || is_PCURVE(e) || is_APOINT(e);
}

// -------- APOINT --------

void APOINT::set_coords(const QOR::position& p) {
    backup();
    kernel_internal::advance_geometry_epoch();
    coords_ = p;
}

void APOINT::transform(const QOR::transf& t) {
    set_coords(coords_ * t);
}

void APOINT::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("coords", coords_);
}
