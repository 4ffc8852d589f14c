/*
 * Implements a curve held as a 3D spline, with optional support surfaces and parameter curves. An
 * intcurve is a light handle: it points to a use-counted int_cur and adds a reversed flag and a
 * limit range. Copies share one definition, and make_single_ref splits it before set_cur or a
 * transform changes it. Reversal leaves the spline alone; parameters are negated on the way in and
 * out instead. Each int_cur owns its splines and surface copies, and stores the interior
 * parameters where derivatives break, worked out from the knots.
 */
#include "platform/geom/intcurve.hpp"

#include <algorithm>
#include <cmath>

#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/spline.hpp"

// -------- discontinuity_info --------

void discontinuity_info::clear() {
    for (auto& v : values_) {
        v.clear();
    }
}

void discontinuity_info::add(double value, int order) {
    if (order >= 1 && order <= 3) {
        values_[order - 1].push_back(value);
    }
}

// An order outside 1 to 3 and an order without entries both give n = 0 and null. The pointer leads
// into the stored vector, so a later add or clear may invalidate it.
const double* discontinuity_info::discontinuities(int& n, int order) const {
    if (order < 1 || order > 3 || values_[order - 1].empty()) {
        n = 0;
        return nullptr;
    }
    n = static_cast<int>(values_[order - 1].size());
    return values_[order - 1].data();
}

bool discontinuity_info::empty() const {
    return values_[0].empty() && values_[1].empty() && values_[2].empty();
}

bool discontinuity_info::operator==(const discontinuity_info& other) const {
    for (int i = 0; i < 3; ++i) {
        if (values_[i] != other.values_[i]) {
            return false;
        }
    }
    return true;
}

// -------- int_cur --------

int_cur::int_cur(bs3_curve bs, double fitol, const surface* surf1, const surface* surf2,
                 bs2_curve pcur1, bs2_curve pcur2)
    : fitol_(fitol) {
    // Everything that may raise comes before the take-over, so that a
    // failed construction leaves the caller owning its splines.
    disc_ = discontinuities_of(bs);
    surface* s1 = surf1 != nullptr ? surf1->make_copy() : nullptr;
    // The destructor does not run for an object whose constructor throws, so the first copy has to
    // be deleted here if the second one fails.
    try {
        surf2_ = surf2 != nullptr ? surf2->make_copy() : nullptr;
    } catch (...) {
        delete s1;
        throw;
    }
    surf1_ = s1;
    // From here the destructor frees the splines. A caller that holds them in owners must release
    // those once construction returns.
    cur_ = bs;
    pcur1_ = pcur1;
    pcur2_ = pcur2;
}

int_cur::~int_cur() {
    bs3_curve_delete(cur_);
    bs2_curve_delete(pcur1_);
    bs2_curve_delete(pcur2_);
    delete surf1_;
    delete surf2_;
}

// Takes over bs and frees the old spline, then rebuilds the derivative breaks, which came from the
// old knots. Without the first test, passing the spline already held would delete it and then
// store the dead pointer.
void int_cur::set_cur(bs3_curve bs) {
    if (bs == cur_) {
        return;
    }
    bs3_curve_delete(cur_);
    cur_ = bs;
    calculate_disc_info();
}

void int_cur::remove_ref() {
    // fetch_sub returns the count before the decrement, so 1 means that this was the last use. The
    // caller must not touch the object afterwards.
    if (uses_.fetch_sub(1) <= 1) {
        delete this;
    }
}

void int_cur::calculate_disc_info() {
    disc_ = discontinuities_of(cur_);
}

discontinuity_info int_cur::discontinuities_of(const bs3_curve_def* bs) {
    discontinuity_info disc;
    if (bs == nullptr) {
        return disc;
    }
    const bs3_curve_array a = bs3_curve_to_array(bs);
    const qstd::qor_vector<double>& k = a.knots;
    const QOR::interval range = bs3_curve_range(bs);
    // An interior knot of multiplicity m breaks derivatives of order
    // degree - m + 1 and above.
    for (std::size_t i = 0; i < k.size();) {
        std::size_t j = i;
        // Knots are compared with the first of the group, not with their neighbour, so a chain of
        // close values cannot stretch the group beyond the tolerance.
        while (j < k.size() && std::abs(k[j] - k[i]) <= spline_knot_tolerance) {
            ++j;
        }
        const int mult = static_cast<int>(j - i);
        const double value = k[i];
        // The ends of the range are left out, with the tolerance absorbing rounding, and so are
        // knots beyond them.
        if (value > range.low() + spline_knot_tolerance &&
            value < range.high() - spline_knot_tolerance) {
            // For degree 3 and knots 0,0,0,0,1,1,2,2,2,2 the value 1 has multiplicity 2, so it is
            // stored for orders 2 and 3. The lower bound of 1 covers multiplicities above the
            // degree. A single knot at degree 4 gives 4, and nothing is stored.
            const int first_broken = std::max(1, a.degree - mult + 1);
            for (int order = first_broken; order <= 3; ++order) {
                disc.add(value, order);
            }
        }
        i = j;
    }
    return disc;
}

// Equality means the same kind, the same fitol and the same 3D spline at zero tolerance. Without
// splines on either side, kind and fitol decide alone.
bool int_cur::operator==(const int_cur& other) const {
    if (this == &other) {
        return true;
    }
    if (type() != other.type() || fitol_ != other.fitol_) {
        return false;
    }
    if ((cur_ == nullptr) != (other.cur_ == nullptr)) {
        return false;
    }
    return cur_ == nullptr || bs3_curve_same(cur_, other.cur_, 0.0);
}

// The spline and its surfaces move together. The parameter curves are not touched, as they hold
// surface parameters rather than points in space.
void int_cur::transform(const QOR::transf& t) {
    if (cur_ != nullptr) {
        bs3_curve_transform(cur_, t);
    }
    if (surf1_ != nullptr) {
        *surf1_ *= t;
    }
    if (surf2_ != nullptr) {
        *surf2_ *= t;
    }
}

// -------- kinds --------

exact_int_cur::exact_int_cur(bs3_curve bs, double fitol, const surface* surf1, const surface* surf2,
                             bs2_curve pcur1, bs2_curve pcur2)
    : int_cur(bs, fitol, surf1, surf2, pcur1, pcur2) {}

// The owners free the copies if the constructor raises. They let go only after it returns, when
// the new object has taken over; without the releases each spline would be freed twice.
int_cur* exact_int_cur::deep_copy() const {
    bs3_curve_owner bs(bs3_curve_copy(cur()));
    bs2_curve_owner p1(bs2_curve_copy(pcur1()));
    bs2_curve_owner p2(bs2_curve_copy(pcur2()));
    int_cur* c = QOR_NEW exact_int_cur(bs.get(), fitol(), surf1(), surf2(), p1.get(), p2.get());
    bs.release();
    p1.release();
    p2.release();
    return c;
}

namespace {

bs3_curve param_line_of(const spline& srf, par_int_cur_dir dir, double value) {
    const bs3_surf_def* s = srf.sur();
    if (s == nullptr) {
        geom_raise(geom_error::NO_SPLINE_DATA, "par_int_cur");
    }
    return dir == par_int_cur_dir::u_line ? bs3_curve_u_param_line(s, value)
                                          : bs3_curve_v_param_line(s, value);
}

// Builds the straight line in parameter space. A u_line runs along u with v fixed: for a u range
// of 0 to 2 and value 0.5 it goes from (0, 0.5) to (2, 0.5).
bs2_curve param_pcurve_of(const spline& srf, par_int_cur_dir dir, double value) {
    const QOR::par_box r =
        srf.param_range_u_unsubsetted().empty()
            ? QOR::par_box()
            : QOR::par_box(srf.param_range_u_unsubsetted(), srf.param_range_v_unsubsetted());
    const bool u_line = dir == par_int_cur_dir::u_line;
    const QOR::interval along = u_line ? r.u_range() : r.v_range();
    const QOR::par_pos a =
        u_line ? QOR::par_pos(along.low(), value) : QOR::par_pos(value, along.low());
    const QOR::par_pos b =
        u_line ? QOR::par_pos(along.high(), value) : QOR::par_pos(value, along.high());
    // Doubled end knots at the range limits make the line's parameter equal to the running surface
    // parameter: over 0 to 2, parameter 1 gives u = 1.
    const double knots[4] = {along.low(), along.low(), along.high(), along.high()};
    const QOR::par_pos pts[2] = {a, b};
    return bs2_curve_from_ctrlpts(1, false, 0, 0, 2, pts, nullptr, 0.0, 4, knots);
}

}  // namespace

par_int_cur::par_int_cur(bs3_curve bs, const surface* srf, bs2_curve pc, par_int_cur_dir dir,
                         double value)
    : int_cur(bs, 0.0, srf, nullptr, pc, nullptr), dir_(dir), value_(value) {}

// The delegated constructor finishes before this body runs, so the releases happen only once the
// object owns both curves. If it raises, made still frees them.
par_int_cur::par_int_cur(parts&& made, const surface* srf, par_int_cur_dir dir, double value)
    : par_int_cur(made.line.get(), srf, made.pcurve.get(), dir, value) {
    made.line.release();
    made.pcurve.release();
}

par_int_cur::par_int_cur(const spline& srf, par_int_cur_dir dir, double value)
    : par_int_cur(make_parts(srf, dir, value), &srf, dir, value) {}

// Each curve goes into its owner as soon as it exists, so the line is freed if building the
// parameter curve raises.
par_int_cur::parts par_int_cur::make_parts(const spline& srf, par_int_cur_dir dir, double value) {
    parts made;
    made.line.reset(param_line_of(srf, dir, value));
    made.pcurve.reset(param_pcurve_of(srf, dir, value));
    return made;
}

int_cur* par_int_cur::deep_copy() const {
    bs3_curve_owner bs(bs3_curve_copy(cur()));
    bs2_curve_owner pc(bs2_curve_copy(pcur1()));
    int_cur* c = QOR_NEW par_int_cur(bs.get(), surf1(), pc.get(), dir_, value_);
    bs.release();
    pc.release();
    return c;
}

int_int_cur::int_int_cur(bs3_curve bs, double fitol, const surface& surf1, const surface& surf2,
                         bs2_curve pcur1, bs2_curve pcur2)
    : int_cur(bs, fitol, &surf1, &surf2, pcur1, pcur2) {}

int_cur* int_int_cur::deep_copy() const {
    bs3_curve_owner bs(bs3_curve_copy(cur()));
    bs2_curve_owner p1(bs2_curve_copy(pcur1()));
    bs2_curve_owner p2(bs2_curve_copy(pcur2()));
    // Both surfaces can be dereferenced because this kind's constructor takes them by reference.
    int_cur* c = QOR_NEW int_int_cur(bs.get(), fitol(), *surf1(), *surf2(), p1.get(), p2.get());
    bs.release();
    p1.release();
    p2.release();
    return c;
}

// -------- intcurve --------

intcurve::intcurve(bs3_curve bs, double fitol, const surface* surf1, const surface* surf2,
                   bs2_curve pcur1, bs2_curve pcur2, const QOR::interval* range) {
    if (bs == nullptr) {
        geom_raise(geom_error::INVALID_ARGUMENT, "intcurve", "no bs3 curve");
    }
    const QOR::interval natural = bs3_curve_range(bs);
    // Only a non-periodic spline confines the range, with the knot tolerance allowed at the ends.
    // An empty range passes and later sets no limit. The checks come before def_ is made, so a
    // refused call leaves the splines with the caller.
    if (range != nullptr && !bs3_curve_periodic(bs) &&
        !(range->empty() || natural.contains(*range, spline_knot_tolerance))) {
        geom_raise(geom_error::INVALID_ARGUMENT, "intcurve", "range outside the spline");
    }
    // Two surfaces select the int_int kind; one or none gives the exact kind.
    if (surf1 != nullptr && surf2 != nullptr) {
        def_ = QOR_NEW int_int_cur(bs, fitol, *surf1, *surf2, pcur1, pcur2);
    } else {
        def_ = QOR_NEW exact_int_cur(bs, fitol, surf1, surf2, pcur1, pcur2);
    }
    if (range != nullptr && !range->empty()) {
        set_limit_raw(*range);
    }
}

// Adds no use: the handle takes over the one the caller holds and gives it up in its destructor.
intcurve::intcurve(int_cur* def, bool reversed) : def_(def), reversed_(reversed) {}

intcurve::intcurve(const intcurve& other)
    : curve(other), def_(other.def_), reversed_(other.reversed_) {
    if (def_ != nullptr) {
        def_->add_ref();
    }
}

// Joins the other handle's definition instead of copying it. The old definition is deleted if this
// was its last user.
intcurve& intcurve::operator=(const intcurve& other) {
    if (this != &other) {
        if (other.def_ != nullptr) {
            other.def_->add_ref();
        }
        if (def_ != nullptr) {
            def_->remove_ref();
        }
        curve::operator=(other);
        def_ = other.def_;
        reversed_ = other.reversed_;
    }
    return *this;
}

intcurve::~intcurve() {
    if (def_ != nullptr) {
        def_->remove_ref();
    }
}

int intcurve::subtype() const {
    return def_ != nullptr ? def_->type() : 0;
}

const bs3_curve_def* intcurve::cur() const {
    return def_ != nullptr ? def_->cur() : nullptr;
}

void intcurve::set_cur(bs3_curve bs) {
    if (def_ == nullptr) {
        def_ = QOR_NEW exact_int_cur(bs);
        return;
    }
    // Other handles on the same definition keep the old spline, because this one gets its own copy
    // before the change.
    make_single_ref();
    def_->set_cur(bs);
}

double intcurve::fitol() const {
    return def_ != nullptr ? def_->fitol() : 0.0;
}

const surface* intcurve::surf1() const {
    return def_ != nullptr ? def_->surf1() : nullptr;
}

const surface* intcurve::surf2() const {
    return def_ != nullptr ? def_->surf2() : nullptr;
}

const bs2_curve_def* intcurve::pcur1() const {
    return def_ != nullptr ? def_->pcur1() : nullptr;
}

const bs2_curve_def* intcurve::pcur2() const {
    return def_ != nullptr ? def_->pcur2() : nullptr;
}

// With a use count of 3, the shared definition drops to 2 and this handle gets its own. The copy
// is made first, so a failure there leaves the handle on the shared definition.
void intcurve::make_single_ref() {
    if (def_ != nullptr && def_->use_count() > 1) {
        int_cur* own = def_->deep_copy();
        def_->remove_ref();
        def_ = own;
    }
}

// Meant for a spline altered in place: the stored breaks are worked out again from its present
// knots. They belong to the definition, so handles sharing it see the new values too.
void intcurve::change_event() {
    if (def_ != nullptr) {
        def_->calculate_disc_info();
    }
}

const double* intcurve::discontinuities(int& n, int order) const {
    n = 0;
    if (def_ == nullptr) {
        return nullptr;
    }
    const double* values = def_->disc_info().discontinuities(n, order);
    if (!reversed_ || values == nullptr) {
        return values;
    }
    // Negating flips the order, so the list is also turned round to stay ascending: 1, 3 becomes
    // -3, -1. The result lives in this handle's buffer, which the next reversed query that finds
    // values overwrites, whatever its order.
    reversed_disc_.assign(values, values + n);
    for (double& v : reversed_disc_) {
        v = -v;
    }
    std::reverse(reversed_disc_.begin(), reversed_disc_.end());
    return reversed_disc_.data();
}

curve* intcurve::make_copy() const {
    return QOR_NEW intcurve(*this);
}

curve* intcurve::deep_copy() const {
    // The plain copy shares the definition and raises its use count above 1, so make_single_ref is
    // sure to split it.
    intcurve* c = QOR_NEW intcurve(*this);
    c->make_single_ref();
    return c;
}

bool intcurve::equals(const curve& other) const {
    const auto* c = dynamic_cast<const intcurve*>(&other);
    if (c == nullptr || c->reversed_ != reversed_ || !(c->limit_range() == limit_range())) {
        return false;
    }
    // With a definition missing, the handles are equal only if both lack one. Otherwise contents
    // are compared, so separate copies can be equal.
    if (def_ == nullptr || c->def_ == nullptr) {
        return def_ == c->def_;
    }
    return *def_ == *c->def_;
}

// Only the handle changes, so no split is needed and sharing handles keep their direction. The
// limit must be negated with the flag, or it would refer to the old direction.
curve& intcurve::negate() {
    reversed_ = !reversed_;
    negate_limit();
    return *this;
}

intcurve intcurve::operator-() const {
    intcurve c(*this);
    c.negate();
    return c;
}

curve& intcurve::operator*=(const QOR::transf& t) {
    make_single_ref();
    if (def_ != nullptr) {
        def_->transform(t);
    }
    return *this;
}

// For calls that cannot work without a spline. Queries such as natural_range report an empty
// result instead.
const bs3_curve_def* intcurve::spline_or_raise(const char* where) const {
    const bs3_curve_def* bs = cur();
    if (bs == nullptr) {
        geom_raise(geom_error::NO_SPLINE_DATA, where);
    }
    return bs;
}

void intcurve::eval(double t, QOR::position& p, QOR::vector* d1, QOR::vector* d2) const {
    const bs3_curve_def* bs = spline_or_raise("intcurve::eval");
    QOR::vector d[2];
    // A reversed curve at t is the spline at -t. The first derivative therefore changes sign,
    // while the second does not, since the sign enters twice.
    bs3_curve_evaluate(reversed_ ? -t : t, bs, p, d, d2 != nullptr ? 2 : 1);
    if (d1 != nullptr) {
        *d1 = reversed_ ? -d[0] : d[0];
    }
    if (d2 != nullptr) {
        *d2 = d[1];
    }
}

void intcurve::point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* tangent,
                          QOR::vector* curvature, const double* guess, double* actual, bool) const {
    const bs3_curve_def* bs = spline_or_raise("intcurve::point_perp");
    double own_guess = 0.0;
    const double* g = nullptr;
    // The spline search runs in the spline's own direction: on a reversed curve a guess of 2 goes
    // in as -2, and a foot found at -1.5 comes back as 1.5. write_foot gets the caller's unchanged
    // guess, which matches the converted parameter.
    if (guess != nullptr) {
        own_guess = reversed_ ? -*guess : *guess;
        g = &own_guess;
    }
    double t = 0.0;
    bs3_curve_perp(p, bs, nullptr, nullptr, g, &t);
    write_foot(reversed_ ? -t : t, p, guess, foot, tangent, curvature, actual);
}

QOR::interval intcurve::natural_range() const {
    const bs3_curve_def* bs = cur();
    if (bs == nullptr) {
        return {};
    }
    const QOR::interval r = bs3_curve_range(bs);
    // Negation also swaps the ends, so 0 to 5 becomes -5 to 0.
    return reversed_ ? -r : r;
}

bool intcurve::periodic() const {
    const bs3_curve_def* bs = cur();
    return bs != nullptr && bs3_curve_periodic(bs);
}

// The length comes from the whole spline, so a limit on the handle does not shorten the period.
// Zero stands for a curve that is not periodic.
double intcurve::param_period() const {
    return periodic() ? bs3_curve_range(cur()).length() : 0.0;
}

// The type test must come first, as the cast is unchecked and relies on it. The two tests below
// work the same way.
bool CUR_is_exact_intcurve(const curve* c) {
    return CUR_is_intcurve(c) && static_cast<const intcurve*>(c)->subtype() == int_cur_kind::exact;
}

bool CUR_is_par_intcurve(const curve* c) {
    return CUR_is_intcurve(c) && static_cast<const intcurve*>(c)->subtype() == int_cur_kind::par;
}

bool CUR_is_int_intcurve(const curve* c) {
    return CUR_is_intcurve(c) &&
           static_cast<const intcurve*>(c)->subtype() == int_cur_kind::int_int;
}
