// Joining the intcurves of two edges that meet at a vertex into one curve
// for the edge that stays.

#include <algorithm>
#include <cmath>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/stitch/bs3merge.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "heal/veviruza/stitch/geom_utl_impl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/intersect/curve_building.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// How close to the vertex point each spline must pass, and how far the new
// curve may stray from the old ones.
constexpr double point_on_spline_tol = 0.001;
constexpr double fit_test_allowance = 0.001;
constexpr double retry_limit = 0.001;

// Where one spline meets the vertex point, with its tangent turned to run
// towards the point (for the spline that goes) or away from it (for the one
// that stays), so that the two tangents of a smooth join agree.
struct spline_at_point {
    double param = 0.0;
    QOR::vector tangent;
};

bool locate(const bs3_curve_def* bs, const QOR::position& p, bool arriving, spline_at_point& at) {
    if (!zm_wrap_bs3_curve_invert(&at.param, p, point_on_spline_tol, bs)) {
        return false;
    }
    const QOR::interval range = bs3_curve_range(bs);
    const bool near_end = range.high() - at.param < at.param - range.low();
    QOR::vector t;
    if (!trapped_call([&] { t = QOR::vector(bs3_curve_tangent(at.param, bs)); })) {
        return false;
    }
    at.tangent = near_end == arriving ? t : -t;
    return true;
}

// The movement tolerance of the edge (-1 without geometry-building
// attribute), capped at limit when limit is positive.
double capped_movement_tolerance(EDGE* e, double limit) {
    const double m = zm_edge_movement_tolerance(e, -1.0);
    return limit > 0.0 ? std::min(m, limit) : m;
}

VERTEX* far_vertex(EDGE* e, VERTEX* v) {
    return e->start() == v ? e->end() : e->start();
}

bool same_two_vertices(EDGE* a, EDGE* b) {
    return (a->start() == b->start() && a->end() == b->end()) ||
           (a->start() == b->end() && a->end() == b->start());
}

// Closes a joined spline whose ends nearly meet: both end control points
// move to their midpoint, weights kept.
void close_if_ends_meet(bs3_curve bs) {
    if (bs3_curve_closed(bs)) {
        return;
    }
    const QOR::position a = bs3_curve_start(bs);
    const QOR::position b = bs3_curve_end(bs);
    if ((a - b).len() >= QOR::get_resfit()) {
        return;
    }
    const QOR::position mid = a + (b - a) * 0.5;
    const int last = bs3_curve_num_ctlpts(bs) - 1;
    const bool rational = bs3_curve_rational(bs);
    const qstd::qor_vector<double> w =
        rational ? bs3_curve_weights(bs) : qstd::qor_vector<double>{};
    bs3_curve_set_ctrlpt(bs, 0, mid, rational ? w.front() : 1.0);
    bs3_curve_set_ctrlpt(bs, last, mid, rational ? w.back() : 1.0);
    bs3_curve_set_closed(bs);
}

// A copy of the intcurve's spline over the intcurve's range: a limited
// intcurve's spline is cut to the limit (in the spline's own parameters,
// negated for a reversed intcurve).
bs3_curve_owner spline_over_range(const intcurve& ic) {
    const QOR::interval full = bs3_curve_range(ic.cur());
    const QOR::interval wanted = (ic.reversed() ? -ic.param_range() : ic.param_range()) & full;
    const double knottol = bs3_curve_knottol();
    if (!ic.subsetted() || wanted.empty() ||
        (wanted.low() <= full.low() + knottol && wanted.high() >= full.high() - knottol)) {
        return bs3_curve_owner(bs3_curve_copy(ic.cur()));
    }
    return bs3_curve_owner(bs3_curve_subset(ic.cur(), wanted));
}

// The joined spline of the two edges' splines at p, or null.
bs3_curve_owner join_splines(EDGE* e, EDGE* e2, const intcurve& c1, const intcurve& c2,
                             const QOR::position& p, int force, double limit) {
    bs3_curve_owner s1;
    bs3_curve_owner s2;
    if (!trapped_call([&] {
            s1 = spline_over_range(c1);
            s2 = spline_over_range(c2);
        })) {
        return nullptr;
    }
    const double l1 = bs3_curve_length(s1.get());
    const double l2 = bs3_curve_length(s2.get());
    spline_at_point at1;
    spline_at_point at2;
    if ((l1 < 1e-5 && l2 < 1e-5) || !locate(s1.get(), p, true, at1) ||
        !locate(s2.get(), p, false, at2)) {
        return nullptr;
    }
    // A spline much longer than the other may simply grow over it; tangent
    // continuity allows a larger length ratio.
    const QOR::vector t1 = at1.tangent;
    const QOR::vector t2 = at2.tangent;
    const double ratio = QOR::cross(t1, t2).len() < 0.5 && QOR::dot(t1, t2) > 0.0 ? 100.0 : 10.0;
    const double m1 = force != 0 ? 0.0 : capped_movement_tolerance(e, limit);
    const double m2 = force != 0 ? 0.0 : capped_movement_tolerance(e2, limit);
    bs3_curve_owner joined;
    int made = 0;
    if (l2 > ratio * l1 && (force != 0 || l1 < m1)) {
        made = zm_bs3_absorb_curve(s1, s2, joined, p);
    } else if (l1 > ratio * l2 && (force != 0 || l2 < m2)) {
        made = zm_bs3_absorb_curve(s2, s1, joined, p);
    } else {
        made = zm_bs3_join_curves_with_bridge(s1, s2, joined, p, limit);
    }
    if (made == 0 || !joined) {
        return nullptr;
    }
    if (same_two_vertices(e, e2)) {
        if (!trapped_call([&] { close_if_ends_meet(joined.get()); })) {
            return nullptr;
        }
    }
    return joined;
}

bool passes_curve_checks(const curve& c) {
    const check_status_list requested{
        check_self_intersects,  check_no_spline_data, check_coincident_ctrlpts, check_degenerate,
        check_bad_par_intcurve, check_bad_closure,    check_close_knots,        check_bad_range,
        check_irregular,        check_not_g1};
    return strict_cu_check(c, requested).empty();
}

// The new curve of the joined spline on c2's surfaces, running the way c2
// runs at p; null when it cannot be built or fails the curve checks.
std::unique_ptr<curve> build_joined_curve(const bs3_curve_def* joined, const intcurve& c1,
                                          const intcurve& c2, const QOR::position& p) {
    MAKE_CURVE builder(joined, c2.surf1(), c2.surf2());
    builder.allow_exact = true;
    builder.fit_pcurves = false;
    std::unique_ptr<curve> made(builder.make_curve());
    if (!made) {
        return nullptr;
    }
    double t_new = 0.0;
    double t_old = 0.0;
    if (!zm_wrap_curve_param(*made, &t_new, p, nullptr) ||
        !zm_wrap_curve_param(c2, &t_old, p, nullptr)) {
        return nullptr;
    }
    if (QOR::dot(made->eval_deriv(t_new), c2.eval_deriv(t_old)) < 0.0) {
        made->negate();
    }
    // An exact spline where both inputs followed a surface's parameter line
    // would lose what the join was to keep.
    const bool both_par = c1.subtype() == int_cur_kind::par && c2.subtype() == int_cur_kind::par;
    if ((both_par && builder.result_subtype() == int_cur_kind::exact) ||
        !passes_curve_checks(*made)) {
        return nullptr;
    }
    return made;
}

QOR::interval ordered(double a, double b) {
    return QOR::interval(std::min(a, b), std::max(a, b));
}

// The range of the edge on its own curve, in increasing order.
bool edge_curve_range(EDGE* e, QOR::interval& range) {
    double t0 = 0.0;
    double t1 = 0.0;
    if (ntq_get_params_of_edge(e, t0, t1, 0) == 0) {
        return false;
    }
    range = ordered(t0, t1);
    return true;
}

// The new curve stays within resabs + 0.001 of c1 over e and of c2 over e2,
// each compared with the new curve's part between the same points.
bool new_curve_fits(const curve& made, EDGE* e, EDGE* e2, VERTEX* v, const curve& c1,
                    const curve& c2, const QOR::position& p) {
    double at_p = 0.0;
    double at_far1 = 0.0;
    double at_far2 = 0.0;
    QOR::interval range1;
    QOR::interval range2;
    if (!zm_wrap_curve_param(made, &at_p, p, nullptr) ||
        !zm_wrap_curve_param(made, &at_far1, far_vertex(e, v)->position(), nullptr) ||
        !zm_wrap_curve_param(made, &at_far2, far_vertex(e2, v)->position(), nullptr) ||
        !edge_curve_range(e, range1) || !edge_curve_range(e2, range2)) {
        return false;
    }
    const double tol = QOR::get_resabs() + fit_test_allowance;
    double gap = 0.0;
    double deviation = 0.0;
    bool fits = false;
    if (!trapped_call([&] {
            fits = check_gap(c1, made, range1, ordered(at_far1, at_p), tol, gap, deviation) &&
                   check_gap(c2, made, range2, ordered(at_p, at_far2), tol, gap, deviation);
        })) {
        return false;
    }
    return fits;
}

}  // namespace

int zm_join_edge_intcurves(VERTEX* v, EDGE* e, EDGE* e2, const intcurve& c1, const intcurve& c2,
                           int force, double limit) {
    if (v == nullptr || e == nullptr || e2 == nullptr || c1.cur() == nullptr ||
        c2.cur() == nullptr || far_vertex(e, v) == nullptr || far_vertex(e2, v) == nullptr) {
        return 0;
    }
    const QOR::position p = zm_get_vertex_position(v);
    const bs3_curve_owner joined = join_splines(e, e2, c1, c2, p, force, limit);
    if (!joined) {
        return 0;
    }
    const std::unique_ptr<curve> made = build_joined_curve(joined.get(), c1, c2, p);
    if (!made) {
        return 0;
    }
    if (!new_curve_fits(*made, e, e2, v, c1, c2, p)) {
        // A bridge held to a short reach may fit where the free one did not;
        // a curve that fails its own fit test is never installed.
        return limit < 0.0 ? zm_join_edge_intcurves(v, e, e2, c1, c2, force, retry_limit) : 0;
    }
    zm_set_edge_geometry(e2, make_curve(*made));
    return 1;
}
