/*
 * Finds the curves in which two surfaces meet inside a box and returns them as a linked list
 * sorted by position. Analytic answers are tried first, and the engine is asked only when there is
 * none. It works on surfaces trimmed to the box, first without its own approximation and a second
 * time with it if a walking line cannot be fitted closely enough. Lines, circles and ellipses stay
 * exact and are cut to the box near the end, while splines are joined, cut and wrapped as
 * intcurves on both surfaces before that. Owners hold the curves until the list nodes take them.
 */
#include <GeomConvert.hxx>
#include <GeomInt_IntSS.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <gp_Ax3.hxx>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/fit.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/internal/spline_impl.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/internal/analytic_impl.hpp"
#include "platform/intersect/internal/carriers_impl.hpp"
#include "platform/intersect/internal/clip_impl.hpp"
#include "platform/intersect/internal/engine_geometry_impl.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/intersect/internal/options_impl.hpp"
#include "platform/intersect/internal/result_lists_impl.hpp"
#include "platform/intersect/intersections.hpp"

using intersect_internal::clip_to_box;
using intersect_internal::is_clipping_box;

namespace {

using intersect_internal::curve_owner;
using intersect_internal::curve_owners;

// -------- the engine road --------

// The parameter interval of `axis` (through `origin`) that the box covers,
// widened so that the engine's walk does not start on the cut.
std::pair<double, double> axial_span(const QOR::box& region, const gp_Pnt& origin,
                                     const gp_Dir& axis) {
    // The range starts inverted, so the first corner sets both limits.
    double lo = 1e300;
    double hi = -1e300;
    // Each bit of the corner number picks the low or high side of one axis: corner 5, binary 101,
    // is high x, low y and high z. The extremes of a box along any direction lie at its corners,
    // so these eight are enough.
    for (int corner = 0; corner < 8; ++corner) {
        const gp_Pnt p((corner & 1) != 0 ? region.x_range().high() : region.x_range().low(),
                       (corner & 2) != 0 ? region.y_range().high() : region.y_range().low(),
                       (corner & 4) != 0 ? region.z_range().high() : region.z_range().low());
        const double t = gp_Vec(origin, p).Dot(gp_Vec(axis));
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    // For an extent of 10 and a box diagonal of 20 the margin is 1 + 0.02 + 0.000001. The last two
    // terms keep the span from having zero length when the box is flat along this axis.
    const double margin = 0.1 * (hi - lo) + region.diagonal() * 1e-3 + 1e-6;
    return {lo - margin, hi + margin};
}

// Unbounded engine surfaces cut down to the part the box can reach, so that
// the engine works on a bounded problem. Bounded kinds are left as they are.
Handle(Geom_Surface) bounded_by_box(const Handle(Geom_Surface) & s, const QOR::box& region) {
    // Without a clipping box there is nothing to measure the span against, so the surface stays
    // unbounded.
    if (!is_clipping_box(region)) {
        return s;
    }
    if (auto p = Handle(Geom_Plane)::DownCast(s)) {
        const gp_Ax3 ax = p->Position();
        const auto [u0, u1] = axial_span(region, ax.Location(), ax.XDirection());
        const auto [v0, v1] = axial_span(region, ax.Location(), ax.YDirection());
        return new Geom_RectangularTrimmedSurface(s, u0, u1, v0, v1);
    }
    if (auto c = Handle(Geom_CylindricalSurface)::DownCast(s)) {
        const auto [v0, v1] = axial_span(region, c->Location(), c->Axis().Direction());
        // The final false selects v as the trimmed direction, which leaves u, the angle around the
        // axis, whole.
        return new Geom_RectangularTrimmedSurface(s, v0, v1, Standard_False);
    }
    if (auto k = Handle(Geom_ConicalSurface)::DownCast(s)) {
        // A cone's v runs along its generator.
        const auto [h0, h1] = axial_span(region, k->Location(), k->Axis().Direction());
        // A height h along the axis corresponds to v = h / cos(angle) along the generator. With a
        // half angle of 60 degrees, a height of 2 is reached at v = 4.
        const double c = std::cos(k->SemiAngle());
        return new Geom_RectangularTrimmedSurface(s, h0 / c, h1 / c, Standard_False);
    }
    if (auto x = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(s)) {
        const gp_Pnt origin = x->BasisCurve()->Value(x->BasisCurve()->FirstParameter());
        const auto [v0, v1] = axial_span(region, origin, x->Direction());
        return new Geom_RectangularTrimmedSurface(s, v0, v1, Standard_False);
    }
    return s;
}

// The intcurve takes over the spline. The owner lets go only after construction has succeeded, so
// a failure before that still frees the spline.
curve_owner intcurve_on(bs3_curve_owner spline) {
    curve_owner c(QOR_NEW intcurve(spline.get()));
    spline.release();
    return c;
}

// A fit that raises an error leaves null, and the curve is then built without a pcurve on that
// surface instead of the whole intersection failing.
bs2_curve fit_pcurve_or_null(const curve& c, const surface& s) {
    bs2_curve fitted = nullptr;
    error_trap([&] { fitted = fit_bs2_to_surface(c, c.param_range(), s); });
    return fitted;
}

// A spline as an intcurve on both surfaces.
curve_owner intcurve_on_both(bs3_curve_owner spline, double fitol, const surface& s1,
                             const surface& s2, bool with_pcurves) {
    bs2_curve_owner p1;
    bs2_curve_owner p2;
    if (with_pcurves) {
        // The probe needs a copy because an intcurve owns its spline, and the original is still
        // wanted for the definition below.
        curve_owner probe = intcurve_on(bs3_curve_owner(bs3_curve_copy(spline.get())));
        p1.reset(fit_pcurve_or_null(*probe, s1));
        p2.reset(fit_pcurve_or_null(*probe, s2));
    }
    // The owners pass plain pointers here and release them only once the definition exists.
    // Releasing them earlier would leak all three if the construction raised an error.
    auto* def = QOR_NEW int_int_cur(spline.get(), fitol, s1, s2, p1.get(), p2.get());
    spline.release();
    p1.release();
    p2.release();
    return curve_owner(QOR_NEW intcurve(def));
}

// The parts of a spline inside the box, each a spline of its own. On a
// closed spline the parts at both ends are one part across the closure.
qstd::qor_vector<bs3_curve_owner> clipped_spline(const bs3_curve_def* whole, const QOR::box& region,
                                                 double tol) {
    curve_owner probe = intcurve_on(bs3_curve_owner(bs3_curve_copy(whole)));
    const QOR::interval range = probe->param_range();
    auto pieces = clip_to_box(*probe, range, region, tol);
    qstd::qor_vector<bs3_curve_owner> out;
    // At least two pieces are required so that front and back are different ones. On a closed
    // spline over [0, 10] with the pieces [0, 2] and [7, 10], the two become one spline that runs
    // from 7 through the closure to 2.
    const bool across = pieces.size() >= 2 && bs3_curve_closed(whole) &&
                        pieces.front().low() <= range.low() && pieces.back().high() >= range.high();
    if (across) {
        const bs3_curve_owner tail(bs3_curve_subset(whole, pieces.back()));
        const bs3_curve_owner head(bs3_curve_subset(whole, pieces.front()));
        // The tail comes first because the joined part runs through the end of the range into its
        // start. If the connection gives null, both pieces stay in the list and are cut out
        // separately below.
        if (bs3_curve joint = bs3_curve_connect(tail.get(), head.get(), false)) {
            out.emplace_back(joint);
            pieces.erase(pieces.begin());
            pieces.pop_back();
        }
    }
    for (const QOR::interval& piece : pieces) {
        out.emplace_back(bs3_curve_subset(whole, piece));
    }
    return out;
}

// The line or conic that carries an engine line, or the line as a spline.
curve_owner carrier_of_engine_line(Handle(Geom_Curve) line,
                                   Handle(Geom_BSplineCurve) & spline_out) {
    // The kind is judged on the untrimmed basis, and the range of a trimmed line is lost here.
    // That is why value_of_engine_line applies it again afterwards.
    Handle(Geom_Curve) basis = line;
    if (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(line)) {
        basis = trimmed->BasisCurve();
    }
    using geom_internal::from_gp;
    if (auto l = Handle(Geom_Line)::DownCast(basis)) {
        const gp_Ax1 ax = l->Position();
        return curve_owner(
            QOR_NEW straight(from_gp(ax.Location()),
                             QOR::normalise(QOR::vector(ax.Direction().X(), ax.Direction().Y(),
                                                        ax.Direction().Z()))));
    }
    // The major axis is passed as a vector whose length is the major radius, and the minor radius
    // as a ratio to it: radii 4 and 2 give a ratio of 0.5, and a circle gives 1.
    auto make_ellipse = [](const gp_Ax2& ax, double major, double minor) {
        const gp_Dir& n = ax.Direction();
        const gp_Dir& x = ax.XDirection();
        return curve_owner(QOR_NEW ellipse(
            from_gp(ax.Location()), QOR::normalise(QOR::vector(n.X(), n.Y(), n.Z())),
            QOR::vector(x.X(), x.Y(), x.Z()) * major, minor / major));
    };
    if (auto c = Handle(Geom_Circle)::DownCast(basis)) {
        return make_ellipse(c->Position(), c->Radius(), c->Radius());
    }
    if (auto e = Handle(Geom_Ellipse)::DownCast(basis)) {
        return make_ellipse(e->Position(), e->MajorRadius(), e->MinorRadius());
    }
    // The conversion below needs a finite range, so an unbounded branch that is neither a line nor
    // a conic raises an error.
    if (Precision::IsInfinite(line->FirstParameter()) ||
        Precision::IsInfinite(line->LastParameter())) {
        intersect_raise(intersect_error::UNSUPPORTED_GEOMETRY, "int_surf_surf",
                        "an unbounded intersection branch that is not a line");
    }
    // A null result together with a filled spline_out tells the caller that there is no exact
    // form.
    spline_out = GeomConvert::CurveToBSplineCurve(line);
    return nullptr;
}

// The engine's line as a value: lines, circles and ellipses exactly (they
// share the engine's parametrisation, so a bounded engine line keeps its
// range), every other kind as a spline.
curve_owner value_of_engine_line(const Handle(Geom_Curve) & line,
                                 Handle(Geom_BSplineCurve) & spline_out) {
    curve_owner exact = carrier_of_engine_line(line, spline_out);
    const double first = line->FirstParameter();
    const double last = line->LastParameter();
    // A full circle from 0 to 2 pi is not shorter than its period, so it is left unlimited and
    // remains closed. A half circle from 0 to pi is limited to that range.
    if (exact && !Precision::IsInfinite(first) && !Precision::IsInfinite(last) &&
        (!exact->periodic() || last - first < exact->param_period() - QOR::get_resmch())) {
        exact->limit(QOR::interval(first, last));
    }
    return exact;
}

// The walk points of a degree-1 engine line.
qstd::qor_vector<QOR::position> walk_points(const Handle(Geom_BSplineCurve) & line) {
    // A spline of degree 1 passes through its poles, so the poles are the points of the walk. The
    // engine counts them from 1.
    qstd::qor_vector<QOR::position> pts;
    for (int i = 1; i <= line->NbPoles(); ++i) {
        const QOR::position p = geom_internal::from_gp(line->Pole(i));
        // A pole that coincides with the last point kept is skipped, so the interpolation gets
        // distinct neighbouring points.
        if (pts.empty() || QOR::distance(pts.back(), p) > QOR::get_resabs()) {
            pts.push_back(p);
        }
    }
    return pts;
}

// The largest distance of the spline from either surface, sampled between
// and at its interpolation points.
double deviation_from_surfaces(const bs3_curve_def* bs, int points, const surface& s1,
                               const surface& s2) {
    // Sixteen interpolation points give 32 steps and 33 samples. The cubic is pinned only at its
    // interpolation points and can drift between them, hence the doubled density.
    const QOR::interval range = bs3_curve_range(bs);
    const int n = 2 * std::max(points, 2);
    double worst = 0.0;
    for (int i = 0; i <= n; ++i) {
        const QOR::position p =
            bs3_curve_position(range.interpolate(static_cast<double>(i) / n), bs);
        worst = std::max(
            {worst, QOR::distance(p, s1.point_perp(p)), QOR::distance(p, s2.point_perp(p))});
    }
    return worst;
}

// Every stride-th walk point, and the last.
qstd::qor_vector<QOR::position> thinned(const qstd::qor_vector<QOR::position>& pts,
                                        std::size_t stride) {
    // For 10 points and a stride of 4 this takes the indices 0, 4 and 8, then adds 9 so that the
    // line keeps its end. The points must not be empty and the stride must be at least 1;
    // cubic_through_walk ensures both.
    qstd::qor_vector<QOR::position> out;
    for (std::size_t i = 0; i < pts.size(); i += stride) {
        out.push_back(pts[i]);
    }
    // The last point is added only if the stride did not already land on it, since a repeated
    // point would reach the interpolation.
    if (QOR::distance(out.back(), pts.back()) > 0.0) {
        out.push_back(pts.back());
    }
    return out;
}

// A walking line as a cubic through some of its points: far cheaper than
// the engine's own approximation. The points are thinned as far as the
// cubic still stays within `limit` of both surfaces; null when even every
// point does not give that.
bs3_curve_owner cubic_through_walk(const Handle(Geom_BSplineCurve) & line, const surface& s1,
                                   const surface& s2, double limit, double& fitol) {
    const auto pts = walk_points(line);
    if (pts.size() < 2) {
        return nullptr;
    }
    constexpr std::size_t first_count = 16;
    // With 100 points the stride starts at 6, which uses 18 of them, then drops to 3 and 1.
    // Whole-number halving from any start of 1 or more reaches 1 before 0, and the loop ends there
    // at the latest.
    for (std::size_t stride = std::max<std::size_t>(1, pts.size() / first_count);; stride /= 2) {
        const auto used = thinned(pts, stride);
        bs3_curve_owner cubic(
            bs3_curve_interp(static_cast<int>(used.size()), used.data(), nullptr, nullptr));
        const double d =
            deviation_from_surfaces(cubic.get(), static_cast<int>(used.size()), s1, s2);
        if (d <= limit) {
            // The tolerance is only ever raised, because the caller shares one value among all its
            // lines.
            fitol = std::max(fitol, d);
            return cubic;
        }
        if (stride == 1) {
            return nullptr;
        }
    }
}

// The engine's answer with or without its own approximation of walking
// lines.
struct engine_answer {
    // The curves come as the engine made them. tol_reached stays 0 without approximation, so that
    // convert_lines falls back to the caller's tolerance.
    qstd::qor_vector<Handle(Geom_Curve)> lines;
    double tol_reached = 0.0;
};

engine_answer engine_lines(const Handle(Geom_Surface) & e1, const Handle(Geom_Surface) & e2,
                           double tol, bool approximate) {
    // The two final false arguments tell the engine not to compute curves in the surfaces'
    // parameter planes. When they are wanted, intcurve_on_both fits them instead.
    GeomInt_IntSS engine(e1, e2, tol, approximate, Standard_False, Standard_False);
    if (!engine.IsDone()) {
        intersect_raise(intersect_error::INTERSECTION_FAILED, "int_surf_surf",
                        "the engine found no answer");
    }
    engine_answer answer;
    answer.tol_reached = approximate ? engine.TolReached3d() : 0.0;
    for (int i = 1; i <= engine.NbLines(); ++i) {
        answer.lines.push_back(engine.Line(i));
    }
    return answer;
}

// The results of the engine's lines, or false when a walking line cannot be
// fitted closely enough without the engine's approximation.
bool convert_lines(const engine_answer& answer, bool approximated, const surface& s1,
                   const surface& s2, const QOR::box& region, double tol, bool with_pcurves,
                   curve_owners& out) {
    qstd::qor_vector<bs3_curve_owner> splines;
    // One fit tolerance serves all splines of this call. Joining can merge several lines into one
    // curve, so each gets the largest deviation met, and the intcurves are built only after the
    // loop has settled that value.
    double fitol = std::max(tol, answer.tol_reached);
    for (const Handle(Geom_Curve) & line : answer.lines) {
        intersect_poll_interrupt();
        Handle(Geom_BSplineCurve) spline_line;
        curve_owner exact = value_of_engine_line(line, spline_line);
        if (exact) {
            out.push_back(std::move(exact));
            continue;
        }
        bs3_curve_owner whole;
        // A spline of degree above 1 is used as it is, as is any spline in the approximated run.
        // Only a plain walking polyline needs the cubic.
        if (approximated || spline_line->Degree() > 1) {
            whole.reset(geom_internal::wrap_bs3(spline_line));
        } else {
            whole = cubic_through_walk(spline_line, s1, s2, 10.0 * tol, fitol);
        }
        if (!whole) {
            // The exact curves found so far are already in out, so a caller that gets false has to
            // clear it before trying again.
            return false;
        }
        splines.push_back(std::move(whole));
    }
    // Joining comes before clipping, so that a curve the engine delivered in several parts is cut
    // only where the box cuts it and not at the engine's seams as well.
    for (const bs3_curve_owner& whole : intersect_internal::join_spline_ends(std::move(splines))) {
        for (bs3_curve_owner& piece : clipped_spline(whole.get(), region, tol)) {
            out.push_back(intcurve_on_both(std::move(piece), fitol, s1, s2, with_pcurves));
        }
    }
    return true;
}

curve_owners engine_surf_surf(const surface& s1, const surface& s2, const QOR::box& region,
                              double tol, bool with_pcurves) {
    Handle(Geom_Surface) e1 = bounded_by_box(intersect_internal::engine_surface_of(s1), region);
    Handle(Geom_Surface) e2 = bounded_by_box(intersect_internal::engine_surface_of(s2), region);
    // The first attempt avoids the engine's costlier approximation. The second computes the
    // intersection anew with it, and there no line takes the cubic fit that can give up.
    return intersect_guarded("int_surf_surf", [&] {
        curve_owners out;
        if (convert_lines(engine_lines(e1, e2, tol, false), false, s1, s2, region, tol,
                          with_pcurves, out)) {
            return out;
        }
        out.clear();
        convert_lines(engine_lines(e1, e2, tol, true), true, s1, s2, region, tol, with_pcurves,
                      out);
        return out;
    });
}

// -------- assembly --------

// Analytic pairs whose answer the engine gave as splines may still meet in
// lines or circles (cones sharing an apex, for example): such a spline is
// replaced by the line or circle it follows within the tolerance.
curve_owners exact_where_possible(curve_owners curves, double tol) {
    // Each spline is replaced in its own slot, so the order and number of curves stay the same.
    for (curve_owner& c : curves) {
        if (c->type() != curve_type::intcurve) {
            continue;
        }
        curve* simpler = nullptr;
        // If simplification raises an error or finds nothing, simpler stays null and the spline is
        // kept.
        error_trap([&] { simpler = simplify_curve_to_line_or_circle(*c, c->param_range(), tol); });
        if (simpler != nullptr) {
            c.reset(simpler);
        }
    }
    return curves;
}

// Cuts each analytic or engine curve to the box; intcurves are cut already.
curve_owners clipped(curve_owners curves, const QOR::box& region, double tol) {
    curve_owners out;
    for (curve_owner& c : curves) {
        if (c->type() == curve_type::intcurve) {
            out.push_back(std::move(c));
            continue;
        }
        // One curve can yield several pieces, each a new curve with its own owner, or none if it
        // misses the box. The uncut original is freed with the input list.
        for (const QOR::interval& piece : clip_to_box(*c, c->param_range(), region, tol)) {
            out.push_back(curve_owner(c->subset(piece)));
        }
    }
    return out;
}

// Sorting by position makes the order of results independent of the order in which they were
// found. The start point decides between curves with the same low corner: the diagonals from (0,
// 0) to (1, 1) and from (0, 1) to (1, 0) share the corner (0, 0) but start at different y.
auto order_key(const curve& c) {
    const QOR::position low = c.bound().low();
    const QOR::position start = c.eval_position(c.param_range().low());
    return std::make_tuple(low.x(), low.y(), low.z(), start.x(), start.y(), start.z());
}

surf_surf_int* as_list(curve_owners curves) {
    // The keys are computed once per curve and stored beside it, so the sort does not evaluate
    // bounds again and again. The decltype operand is never evaluated, so an empty list would do
    // no harm here.
    qstd::qor_vector<std::pair<decltype(order_key(*curves.front())), curve_owner>> keyed;
    for (curve_owner& c : curves) {
        // The key is taken in a statement of its own, because the next line moves the owner away.
        auto key = order_key(*c);
        keyed.emplace_back(key, std::move(c));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    surf_surf_int* head = nullptr;
    // Nodes are put in front of the head, so walking the sorted entries backwards leaves the list
    // in ascending order.
    for (auto it = keyed.rbegin(); it != keyed.rend(); ++it) {
        auto* node = QOR_NEW surf_surf_int;
        // The node now owns the curve and its destructor deletes it.
        node->cur = it->second.release();
        node->next = head;
        head = node;
    }
    return head;
}

}  // namespace

// Frees only the curve and does not follow next, so deleting one node leaves the rest of the list
// alone.
surf_surf_int::~surf_surf_int() {
    delete cur;
}

void sweep_surf_surf_ints(surf_surf_int*& list) {
    intersect_internal::sweep_list(list);
}

int count_surf_surf_ints(const surf_surf_int* list) {
    return intersect_internal::count_list(list);
}

// Returns null when no curve lies in the region; otherwise the caller owns the list and, through
// its nodes, the curves.
surf_surf_int* int_surf_surf(const surface& s1, const surface& s2, const QOR::box& region,
                             const intersect_options& options) {
    const double tol = intersect_internal::resolved_tolerance(options);
    curve_owners curves;
    // An engaged but empty analytic answer means there are no curves, and the engine is not asked.
    // The pointers in it are owned by nobody yet, so each is wrapped at once.
    if (auto analytic = intersect_internal::analytic_surf_surf(s1, s2, tol, options.first_switch)) {
        for (curve* c : *analytic) {
            curves.push_back(curve_owner(c));
        }
    } else {
        curves = engine_surf_surf(s1, s2, region, tol, options.want_pcurves);
        // With a spline surface involved, the engine's splines are kept as they are. For the other
        // kinds an exact line or circle may hide behind them.
        if (s1.type() != surface_kind::spline && s2.type() != surface_kind::spline) {
            curves = exact_where_possible(std::move(curves), tol);
        }
        // Parts are joined before the cut, as the cut would otherwise work on fragments and return
        // more pieces than the box requires.
        curves = intersect_internal::join_on_carriers(std::move(curves));
    }
    curves = clipped(std::move(curves), region, tol);
    if (curves.empty()) {
        return nullptr;
    }
    return as_list(std::move(curves));
}
