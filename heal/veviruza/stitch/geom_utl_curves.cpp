// Edge curves turned into intcurves, and two pcurves joined at a point.

#include <algorithm>
#include <memory>
#include <utility>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/stitch/bs3merge.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "heal/veviruza/stitch/geom_utl_impl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// Converts edge curves to intcurves and joins two pcurves into one by working on spline copies.
// The edge functions read the curve through zm_edge_curve_value and, when a conversion succeeds,
// install a new INTCURVE on the edge; otherwise the edge keeps its curve. The pcurve merge lifts
// both uv tracks into the plane z = 0, trims them at the join point, joins them as bs3 splines and
// converts the result back to uv. Kernel errors caught by trapped_call become failure results.
constexpr const char* source_file = geom_utl_source_file;

// How close to a pcurve's plane spline the join point must lie.
constexpr double point_on_spline_tol = 0.001;

// The curve range to approximate: a whole range on from the start vertex
// for an edge whose ends meet, else the edge's parameters in increasing
// order.
bool approximation_range(EDGE* e, const curve& c, double& t0, double& t1) {
    if ((e->start_pos() - e->end_pos()).len() <= QOR::get_resabs()) {
        if (!zm_wrap_curve_param(c, &t0, zm_get_vertex_position(e->start()), nullptr)) {
            return false;
        }
        t1 = t0 + (c.periodic() ? c.param_period() : c.param_range().length());
        // With a start parameter of 2 and a period of 6 the range is 2 to 8. An empty or unbounded
        // range is refused, since a spline needs finite ends.
        return t1 > t0 && t1 < QOR::interval::unbounded;
    }
    if (ntq_get_params_of_edge(e, t0, t1, 1) == 0) {
        return false;
    }
    if (t0 > t1) {
        std::swap(t0, t1);
    }
    return true;
}

// The pcurve's uv track as a spline in the plane z = 0.
bs3_curve_owner planar_spline(const pcurve& p) {
    bs2_curve_owner uv(bs2_curve_copy(p.cur()));
    // The offset is folded into the copied spline, so both tracks are in true uv coordinates
    // before they are compared with the join point.
    bs2_curve_shift(uv.get(), p.offset());
    return bs3_curve_owner(bs3_curve_from_bs2(uv.get()));
}

// Cuts the spline at its parameter of q, keeping the part before (or
// after) it. False when q does not lie on the spline; a cut at an end keeps
// the spline whole.
bool cut_at_point(bs3_curve_owner& bs, const QOR::position& q, bool keep_before) {
    double t = 0.0;
    if (!zm_wrap_bs3_curve_invert(&t, q, point_on_spline_tol, bs.get())) {
        return false;
    }
    const QOR::interval range = bs3_curve_range(bs.get());
    const double knottol = bs3_curve_knottol();
    // Splitting within the knot tolerance of an end would leave a piece of practically no length,
    // so this counts as success without a cut.
    if (t <= range.low() + knottol || t >= range.high() - knottol) {
        return true;
    }
    return trapped_call([&] { bs3_curve_split(bs.get(), t, keep_before); }) != 0;
}

}  // namespace

// Rebuilds the edge's intcurve from its spline and sense alone. Edges without a curve, with
// another curve type or with no spline are left untouched.
void zm_make_plain_intcurve(EDGE* e) {
    const curve* c = zm_edge_curve_value(e);
    if (c == nullptr || c->type() != curve_type::intcurve) {
        return;
    }
    const auto& ic = static_cast<const intcurve&>(*c);
    if (ic.cur() == nullptr) {
        return;
    }
    bs3_curve_owner copy(bs3_curve_copy(ic.cur()));
    intcurve plain(copy.get());
    // Released only once the intcurve holds the spline, so that a raise in the constructor still
    // frees the copy.
    copy.release();
    if (ic.reversed()) {
        plain.negate();
    }
    zm_set_edge_geometry(e, new (source_file, __LINE__) INTCURVE(plain));
}

// Leaves the edge unchanged and hands back a new entity, or null when there is no curve, no usable
// range or the approximation raises.
void zm_edge_curve_as_intcurve(EDGE* e, INTCURVE*& out) {
    out = nullptr;
    const curve* c = zm_edge_curve_value(e);
    if (c == nullptr) {
        return;
    }
    if (c->type() == curve_type::intcurve) {
        out = new (source_file, __LINE__) INTCURVE(static_cast<const intcurve&>(*c));
        return;
    }
    double t0 = 0.0;
    double t1 = 0.0;
    if (e->start() == nullptr || !approximation_range(e, *c, t0, t1)) {
        return;
    }
    std::unique_ptr<intcurve> made;
    trapped_call([&] {
        bs3_curve_owner bs(bs3_curve_make_cur(*c, t0, t1, -1.0));
        // If either step raises, made stays null and the owner frees any spline already built.
        made = std::make_unique<intcurve>(bs.get(), 0.0);
        bs.release();
    });
    if (made) {
        out = new (source_file, __LINE__) INTCURVE(*made);
    }
}

void zm_make_edge_curve_intcurve(EDGE* e) {
    const curve* c = zm_edge_curve_value(e);
    if (c == nullptr || c->type() == curve_type::intcurve) {
        return;
    }
    INTCURVE* made = nullptr;
    zm_edge_curve_as_intcurve(e, made);
    if (made != nullptr) {
        zm_set_edge_geometry(e, made);
    }
}

// Returns 1 with the merged pcurve in out, or 0 with out empty. By then q may already have moved,
// even on failure.
int zm_merge_pcurves(const pcurve& p1, const pcurve& p2, QOR::position& q, int mode,
                     std::unique_ptr<pcurve>& out) {
    out.reset();
    if (p1.cur() == nullptr || p2.cur() == nullptr || p1.surf() == nullptr) {
        return 0;
    }
    bs3_curve_owner first;
    bs3_curve_owner second;
    if (!trapped_call([&] {
            first = planar_spline(p1);
            second = planar_spline(p2);
        })) {
        return 0;
    }
    const QOR::position given = q;
    const bool first_cut = cut_at_point(first, given, true);
    const bool second_cut = cut_at_point(second, given, false);
    // Both cuts used the incoming q. It now moves onto a real spline end, the first spline's by
    // preference, and stays as given if neither cut succeeded; the join is still tried then.
    if (first_cut) {
        q = bs3_curve_end(first.get());
    } else if (second_cut) {
        q = bs3_curve_start(second.get());
    }
    bs3_curve_owner joined;
    int made = 0;
    // Mode 1 lets the second spline grow over the first, mode -1 the reverse, and other values
    // join the two as equals.
    if (mode == 1) {
        made = zm_bs3_absorb_curve(first, second, joined, q);
    } else if (mode == -1) {
        made = zm_bs3_absorb_curve(second, first, joined, q);
    } else {
        made = zm_bs3_join_curves(first, second, joined, q);
    }
    if (made == 0 || !joined) {
        return 0;
    }
    bs2_curve_owner uv = zm_bs3_to_bs2_curve(joined.get());
    if (!uv) {
        return 0;
    }
    std::unique_ptr<pcurve> result;
    if (!trapped_call([&] {
            // The result takes its surface and fit tolerance from p1, so both pcurves must use
            // that surface's parameter space.
            result = std::make_unique<pcurve>(uv.get(), p1.fitol(), *p1.surf(), -1, -1, -1, -1);
        })) {
        return 0;
    }
    uv.release();
    out = std::move(result);
    return 1;
}
