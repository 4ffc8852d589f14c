/*
 * Works out whether an edge runs along a line of constant parameter on the surfaces beside it, and
 * how that line lies on each of them. Four samples of a reference curve are inverted into a
 * parameter space, which is that of a bs3 surface or of an analytic one, and the findings go into
 * one details record per coedge. Boundary side and direction are derived from the iso kind and
 * value, so those must be found first. zm_update_edge_coedge_details drives the measuring, while
 * the classifying functions at the end read records kept by the edge's attribute and do no
 * sampling.
 */
#include "heal/veviruza/geom_bld/surf_check.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/geom_bld/check_helpers_impl.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

using namespace geom_check;

namespace {

using curve_copy = std::unique_ptr<curve>;

// Null for a surface that is not a spline. A spline's own sur() is passed on untested, so callers
// check the result even after they have checked the type.
const bs3_surf_def* spline_of(const surface* s) {
    return is_spline_surface(s) ? static_cast<const spline*>(s)->sur() : nullptr;
}

// The curve the coedge is sampled along: the edge curve the coedge
// attribute recorded, which the engines may since have replaced, else the
// current one. With `check_ends` the recorded curve is used only while the
// edge's ends still lie near it (within a tenth of the edge's length, at
// least the edge tolerance a).
curve_copy reference_curve(COEDGE* coedge, double a, bool check_ends) {
    EDGE* edge = coedge->edge();
    const curve* current = edge_curve(edge);
    const curve* chosen = current;
    ATTRIB_ZM_ENT_GEOMBUILD_COEDGE* attrib = find_coedge_geombuild_attrib(coedge);
    CURVE* old = attrib == nullptr ? nullptr : attrib->old_edge_geometry();
    if (old != nullptr && old->has_equation()) {
        chosen = &old->equation();
        if (check_ends) {
            const double length = zm_edge_length(edge);
            // An edge of length 5 with a at 0.01 allows 0.5. One of length 0.05 would allow 0.005
            // and gets a instead, as does an edge whose length is not positive.
            const double allowance = length > 0.0 && length / 10.0 > a ? length / 10.0 : a;
            // One end that is too far away or cannot be projected is enough to drop the recorded
            // curve.
            for (VERTEX* v : {edge->start(), edge->end()}) {
                const QOR::position p = zm_get_vertex_position(v);
                QOR::position foot;
                if (!zm_wrap_curve_point_perp(*chosen, p, &foot, nullptr, nullptr, nullptr, 0) ||
                    QOR::distance(p, foot) > allowance) {
                    chosen = current;
                    break;
                }
            }
        }
    }
    // The caller owns a copy, so its samples do not depend on how long the edge or the CURVE keeps
    // the original. Without any curve the pointer is empty.
    return curve_copy(chosen == nullptr ? nullptr : chosen->make_copy());
}

// A parameter space to sample in: the inversion of a point and the point
// at a uv, each 1 on success.
struct parameter_space {
    virtual ~parameter_space() = default;
    virtual int invert(const QOR::position& p, const QOR::par_pos* near,
                       QOR::par_pos& uv) const = 0;
    virtual int eval(const QOR::par_pos& uv, QOR::position& p) const = 0;
};

// The spline is borrowed and must outlive the object. The near hint is ignored, so each point is
// inverted on its own.
class bs3_space final : public parameter_space {
  public:
    explicit bs3_space(const bs3_surf_def* bs) : bs_(bs) {}
    int invert(const QOR::position& p, const QOR::par_pos*, QOR::par_pos& uv) const override {
        return zm_wrap_bs3_surface_invert(&uv, p, bs_);
    }
    int eval(const QOR::par_pos& uv, QOR::position& p) const override {
        // An error raised by the evaluation is caught here and comes back as a failed result,
        // which is what the sampling code tests for.
        return trapped_call([&] { p = bs3_surface_position(uv, bs_); });
    }

  private:
    const bs3_surf_def* bs_;
};

// An analytic surface's own parameters. Later samples are inverted near
// the first, so that a line along the seam of a periodic direction stays on
// one side of it.
class surface_space final : public parameter_space {
  public:
    explicit surface_space(const surface& s) : s_(s) {}
    int invert(const QOR::position& p, const QOR::par_pos* near, QOR::par_pos& uv) const override {
        return zm_wrap_surface_param(s_, &uv, p, near);
    }
    int eval(const QOR::par_pos& uv, QOR::position& p) const override {
        return eval_surface(s_, uv, p, nullptr);
    }

  private:
    // Held by reference, so the surface must outlive the space.
    const surface& s_;
};

// What the iso-line test of a coedge samples and with which tolerances:
// the reference curve over the edge's ends, the edge tolerance a and the u
// and v tolerances.
struct iso_line_test {
    curve_copy reference;
    double ts = 0.0;
    double te = 0.0;
    double a = 0.0;
    double utol = 0.0;
    double vtol = 0.0;
    bool ready() const { return reference != nullptr; }
};

// Not ready when the reference curve or the edge's ends on it cannot be
// found.
iso_line_test prepare_iso_line_test(COEDGE* coedge, bool check_ends) {
    iso_line_test test;
    EDGE* edge = coedge->edge();
    test.a = zm_edge_geombuild_tol(edge);
    test.reference = reference_curve(coedge, test.a, check_ends);
    if (test.reference != nullptr &&
        !ntq_get_edge_params_with_curve(edge, test.ts, test.te, *test.reference)) {
        // Dropping the curve marks the test as not ready, so ready() covers both a missing curve
        // and ends without parameters on it.
        test.reference.reset();
    }
    double utol_copy = 0.0;
    double vtol_copy = 0.0;
    zm_iso_line_tolerances(coedge, test.a, test.utol, test.vtol, utol_copy, vtol_copy);
    return test;
}

// Samples the reference curve at four interior points and decides whether
// they keep one parameter constant (within utol or vtol, the surface
// points at the constant value within a of the samples): iso kind and value
// written, 1; else the record's parameter details reset, 0.
int find_iso_line(const iso_line_test& test, const parameter_space& space,
                  zm_coedge_details& details) {
    const double ts = test.ts;
    const double te = test.te;
    const double a = test.a;
    const double utol = test.utol;
    const double vtol = test.vtol;
    bool constant_u = true;
    bool constant_v = true;
    QOR::par_pos first;
    double sum_u = 0.0;
    double sum_v = 0.0;
    // With ts 0 and te 10 the samples lie at 2, 4, 6 and 8. The ends themselves are not sampled.
    for (int i = 1; i <= 4; ++i) {
        QOR::position p;
        QOR::par_pos uv;
        QOR::position on_surface;
        // The first inversion has no hint and the later ones are given the first uv. Any failure
        // in this step abandons the whole test.
        if (!zm_wrap_curve_eval_position(*test.reference, ts + (te - ts) * i / 5, &p) ||
            !space.invert(p, i == 1 ? nullptr : &first, uv) || !space.eval(uv, on_surface)) {
            details.reset_param_details();
            return 0;
        }
        sum_u += uv.u();
        sum_v += uv.v();
        if (i == 1) {
            first = uv;
            continue;
        }
        QOR::position q;
        // A close parameter is not enough: the point moved to the first sample's u must also stay
        // within a of the sample's own surface point. The distance is taken from on_surface and
        // not from p, so a gap between curve and surface does not count. A failed evaluation makes
        // the parameter count as not constant, and a flag once false stays false.
        constant_u = constant_u && std::fabs(uv.u() - first.u()) < utol &&
                     space.eval({first.u(), uv.v()}, q) && QOR::distance(q, on_surface) <= a;
        constant_v = constant_v && std::fabs(uv.v() - first.v()) < vtol &&
                     space.eval({uv.u(), first.v()}, q) && QOR::distance(q, on_surface) <= a;
        if (!constant_u && !constant_v) {
            details.reset_param_details();
            return 0;
        }
    }
    if (constant_u && constant_v) {
        // Every sample at one uv: a point, not a line.
        details.reset_param_details();
        return 0;
    }
    // Kind 1 is constant u and kind 2 constant v. The value is the mean of the four samples, so u
    // at 0.48, 0.50, 0.50 and 0.52 gives 0.50.
    details.iso_kind = constant_u ? 1 : 2;
    details.iso_value = (constant_u ? sum_u : sum_v) / 4.0;
    return 1;
}

// The boundary the iso line lies on (1 high end, 2 low end, 0 none), as
// long as the surface at that boundary is where the line is.
int boundary_side_of(const zm_coedge_details& d, const bs3_surf_def* bs, double utol, double vtol,
                     double a) {
    // Here along_u means that u is the constant parameter. The line itself runs in v, and the
    // range to test is that of u.
    const bool along_u = d.iso_kind == 1;
    const QOR::interval range = along_u ? bs3_surface_range_u(bs) : bs3_surface_range_v(bs);
    const double tol = along_u ? utol : vtol;
    const bool near_low = std::fabs(range.low() - d.iso_value) < tol;
    const bool near_high = std::fabs(range.high() - d.iso_value) < tol;
    // Equal flags mean that the line is near neither end, or near both because the range is very
    // narrow, and no side can be named. For a range of 0 to 1 and a tolerance of 0.01, a value of
    // 0.995 sets near_high alone and gives side 1.
    if (near_low == near_high) {
        return 0;
    }
    const int side = near_low ? 2 : 1;
    const double boundary = near_low ? range.low() : range.high();
    const double other_low =
        along_u ? bs3_surface_range_v(bs).low() : bs3_surface_range_u(bs).low();
    const QOR::par_pos at_boundary =
        along_u ? QOR::par_pos(boundary, other_low) : QOR::par_pos(other_low, boundary);
    const QOR::par_pos at_value =
        along_u ? QOR::par_pos(d.iso_value, other_low) : QOR::par_pos(other_low, d.iso_value);
    const bs3_space space(bs);
    QOR::position p;
    QOR::position q;
    // Closeness in the parameter does not bound the distance in space, so the two surface points
    // are compared as well, both at the low end of the other parameter.
    if (!space.eval(at_boundary, p) || !space.eval(at_value, q) || QOR::distance(p, q) > a) {
        return 0;
    }
    return side;
}

// The two end points of an iso line on its bs3 surface.
bool iso_line_ends(const bs3_surf_def* bs, const zm_coedge_details& d, QOR::position& p1,
                   QOR::position& p2) {
    // These are the ends of the whole line across the surface's range, not of the part the edge
    // covers. p1 lies at the low end of the running parameter and p2 at the high end.
    const QOR::interval u = bs3_surface_range_u(bs);
    const QOR::interval v = bs3_surface_range_v(bs);
    const bool along_u = d.iso_kind == 1;
    const QOR::par_pos a =
        along_u ? QOR::par_pos(d.iso_value, v.low()) : QOR::par_pos(u.low(), d.iso_value);
    const QOR::par_pos b =
        along_u ? QOR::par_pos(d.iso_value, v.high()) : QOR::par_pos(u.high(), d.iso_value);
    const bs3_space space(bs);
    return space.eval(a, p1) && space.eval(b, p2);
}

// How many of the points project onto the surface within tol; -1 when a
// projection failed.
int count_on_surface(const bs3_surf_def* bs, const QOR::position& p1, const QOR::position& p2,
                     double tol) {
    int count = 0;
    for (const QOR::position& p : {p1, p2}) {
        QOR::position foot;
        if (!zm_wrap_bs3_surface_perp(p, bs, &foot, nullptr)) {
            // A failure has to stay apart from a count of 0, which the caller would take as a
            // definite miss.
            return -1;
        }
        count += QOR::distance(p, foot) < tol ? 1 : 0;
    }
    return count;
}

// Coedges of the loop, walking by next from the coedge: those without a
// partner, plus the distinct loops of the partners met.
int loop_neighbour_count(COEDGE* coedge) {
    LOOP* loop = coedge->loop();
    if (loop == nullptr) {
        return 0;
    }
    ENTITY_LIST partner_loops;
    int unpartnered = 0;
    // The coedge count limits the walk, so a chain of next pointers that does not return to the
    // start still ends.
    const int bound = loop->coedge_count();
    COEDGE* c = coedge;
    for (int i = 0; i < bound && c != nullptr; ++i) {
        COEDGE* partner = zm_get_partner_coedge(c);
        if (partner == nullptr || partner == c) {
            ++unpartnered;
        } else {
            // The list keeps each loop once, and the coedge's own loop counts too when a partner
            // lies in it. Four coedges, one without partner, two beside loop A and one beside loop
            // B, give 1 + 2 = 3.
            partner_loops.add(partner->loop());
        }
        c = c->next();
        if (c == coedge) {
            break;
        }
    }
    return unpartnered + partner_loops.iteration_count();
}

bool both_analytic(const zm_coedge_details& a, const zm_coedge_details& b) {
    return a.is_analytic() != 0 && b.is_analytic() != 0;
}

}  // namespace

// Starts from the whole knot range and narrows it to the smallest span that reaches the knot
// tolerance, which passes over repeated knots. For 0, 0, 1, 3, 3 the result is 1 and index is 2,
// the upper knot of that span. Without knots the result is 0 and index is -1.
double zm_smallest_knot_span(const double* knots, int count, int& index) {
    if (knots == nullptr || count <= 0) {
        index = -1;
        return 0.0;
    }
    double result = std::fabs(knots[count - 1] - knots[0]);
    index = count - 1;
    const double knot_tol = bs3_surface_knottol();
    for (int i = 1; i < count; ++i) {
        const double span = std::fabs(knots[i] - knots[i - 1]);
        if (span >= knot_tol && span < result) {
            result = span;
            index = i;
        }
    }
    return result;
}

void zm_iso_line_tolerances(COEDGE* coedge, double edge_tol, double& utol, double& vtol,
                            double& utol_copy, double& vtol_copy) {
    const double x = edge_tol / 10.0;
    utol = vtol = x;
    const surface* s = face_surface(get_face_of_coedge(coedge));
    // Only an exact spline can widen the tolerances through its knots. Other surfaces keep a tenth
    // of the edge tolerance in both directions.
    const bs3_surf_def* bs = SUR_is_exact_spline(s) ? spline_of(s) : nullptr;
    if (bs != nullptr) {
        const double scale = QOR::get_resfit() * 10.0;
        int index = 0;
        const qstd::qor_vector<double> knots_u = bs3_surface_knots_u(bs);
        const qstd::qor_vector<double> knots_v = bs3_surface_knots_v(bs);
        // With resfit at 0.001 the scale is 0.01, so a smallest span of 2 gives 0.02. An edge
        // tolerance of 0.01 gives x = 0.001, and the larger 0.02 is used. An empty knot list gives
        // a span of 0 and leaves x.
        utol = std::max(
            x,
            zm_smallest_knot_span(knots_u.data(), static_cast<int>(knots_u.size()), index) * scale);
        vtol = std::max(
            x,
            zm_smallest_knot_span(knots_v.data(), static_cast<int>(knots_v.size()), index) * scale);
    }
    utol_copy = utol;
    vtol_copy = vtol;
}

// Chooses the measurement by the kind of surface. Whenever it returns 0 the parameter details are
// in their reset state, so no half-filled record is left behind.
int zm_spline_coedge_details(COEDGE* coedge, zm_coedge_details& details) {
    details.reset_param_details();
    const surface* s = face_surface(get_face_of_coedge(coedge));
    if (s == nullptr || coedge->edge() == nullptr) {
        return 0;
    }
    // A plane is not sampled. It gets a boundary side at once, which lets a spline beside it pass
    // the boundary test in zm_update_edge_coedge_details.
    if (is_plane_surface(s)) {
        details.boundary_side = 1;
        return 1;
    }
    if (!is_spline_surface(s)) {
        return zm_analytic_coedge_details(coedge, details);
    }
    const bs3_surf_def* bs = spline_of(s);
    if (bs == nullptr) {
        return 0;
    }
    // The true argument turns down a recorded curve that no longer passes near the edge's
    // vertices.
    const iso_line_test test = prepare_iso_line_test(coedge, true);
    if (!test.ready() || !find_iso_line(test, bs3_space(bs), details)) {
        return 0;
    }
    details.boundary_side = boundary_side_of(details, bs, test.utol, test.vtol, test.a);
    QOR::par_pos start;
    QOR::par_pos end;
    // The coedge's own start and end are inverted, not the edge's, so the direction follows the
    // coedge's sense.
    if (!zm_wrap_bs3_surface_invert(&start, zm_get_vertex_position(coedge->start()), bs) ||
        !zm_wrap_bs3_surface_invert(&end, zm_get_vertex_position(coedge->end()), bs)) {
        details.reset_param_details();
        return 0;
    }
    // A line of constant u runs in v, so v decides there. A start at v 0.8 and an end at v 0.2
    // give 1, the falling direction.
    details.direction =
        details.iso_kind == 1 ? (start.v() > end.v() ? 1 : 0) : (start.u() > end.u() ? 1 : 0);
    return 1;
}

int zm_analytic_coedge_details(COEDGE* coedge, zm_coedge_details& details) {
    details.reset_param_details();
    const surface* s = face_surface(get_face_of_coedge(coedge));
    if (s == nullptr || coedge->edge() == nullptr) {
        return 0;
    }
    // Here the recorded curve is taken without comparing it with the vertices.
    const iso_line_test test = prepare_iso_line_test(coedge, false);
    if (!test.ready() || !find_iso_line(test, surface_space(*s), details)) {
        return 0;
    }
    // Finding the line is enough to set this flag, as no extent is measured. Boundary side and
    // direction are not written for analytic surfaces.
    details.end_to_end = 1;
    return 1;
}

// Compares two full iso lines by their ends and gives the same value as result and as code. 0
// means that the ends meet in pairs, 1 that both ends of the first line lie on the second surface,
// 2 the reverse, and 4 that neither holds and at least one line has no end on the other surface. 3
// stands for the undecided cases, failures among them.
int zm_iso_line_end_to_end(const bs3_surf_def* first_surface, const zm_coedge_details& first,
                           const bs3_surf_def* second_surface, const zm_coedge_details& second,
                           double tol, int& code) {
    code = 3;
    const auto is_iso = [](const zm_coedge_details& d) {
        return d.iso_kind == 1 || d.iso_kind == 2;
    };
    QOR::position p1;
    QOR::position p2;
    QOR::position q1;
    QOR::position q2;
    if (first_surface == nullptr || second_surface == nullptr || !is_iso(first) ||
        !is_iso(second) || !iso_line_ends(first_surface, first, p1, p2) ||
        !iso_line_ends(second_surface, second, q1, q2)) {
        return code;
    }
    const auto near = [tol](const QOR::position& x, const QOR::position& y) {
        return QOR::distance(x, y) < tol;
    };
    const bool p1q1 = near(p1, q1);
    const bool p2q2 = near(p2, q2);
    const bool p1q2 = near(p1, q2);
    const bool p2q1 = near(p2, q1);
    // Four close pairs mean that both lines begin and end at one place, as closed lines do. Two
    // pairs count only when they use each end once. Two pairs that share an end go on to the
    // projection test, and three keep code 3.
    const int pairs = p1q1 + p2q2 + p1q2 + p2q1;
    const bool straight_match = p1q1 && p2q2 && pairs == 2;
    const bool crosswise_match = p1q2 && p2q1 && pairs == 2;
    if (pairs == 4 || straight_match || crosswise_match) {
        code = 0;
        return code;
    }
    if (pairs == 3) {
        return code;
    }
    const int p_on_second = count_on_surface(second_surface, p1, p2, tol);
    const int q_on_first = count_on_surface(first_surface, q1, q2, tol);
    if (p_on_second < 0 || q_on_first < 0) {
        return code;
    }
    // The order matters: when both lines have their ends on the other surface, the first one wins.
    // A first line that covers 2 to 5 of a second one running from 0 to 10 along the same path has
    // both ends on the second surface and gives 1.
    if (p_on_second == 2) {
        code = 1;
    } else if (q_on_first == 2) {
        code = 2;
    } else if (p_on_second >= 1 && q_on_first >= 1) {
        code = 3;
    } else {
        code = 4;
    }
    return code;
}

// Returns for how many of the edge's two coedges details were found, 0 to 2. Without a partner
// coedge the records are left untouched; otherwise both are initialised before anything is
// measured.
int zm_update_edge_coedge_details(EDGE* edge, zm_coedge_details& first, zm_coedge_details& second) {
    COEDGE* c1 = edge == nullptr ? nullptr : edge->coedge();
    COEDGE* c2 = raw_partner_of_first(edge);
    if (c2 == nullptr) {
        return 0;
    }
    first.init();
    second.init();
    first.loop_neighbour_count = loop_neighbour_count(c1);
    second.loop_neighbour_count = loop_neighbour_count(c2);
    SURFACE* s1 = zm_get_face_geometry(get_face_of_coedge(c1));
    SURFACE* s2 = zm_get_face_geometry(get_face_of_coedge(c2));
    first.surface_type = s1 == nullptr ? -1 : s1->identity(0);
    second.surface_type = s2 == nullptr ? -1 : s2->identity(0);
    const surface* v1 = face_surface(get_face_of_coedge(c1));
    const surface* v2 = face_surface(get_face_of_coedge(c2));
    // Without a spline on either side nothing is sampled, and the records carry just the neighbour
    // counts and surface types set above.
    if (!is_spline_surface(v1) && !is_spline_surface(v2)) {
        return 0;
    }
    const int found = zm_spline_coedge_details(c1, first) + zm_spline_coedge_details(c2, second);
    if (found != 2) {
        return found;
    }
    // A line that is not on a boundary cannot count as end to end. This has to run before the exit
    // below, which would otherwise keep a flag set by the analytic measurement.
    for (zm_coedge_details* d : {&first, &second}) {
        if (d->boundary_side == 0) {
            d->end_to_end = 0;
        }
    }
    if (first.boundary_side == 0 || second.boundary_side == 0) {
        return found;
    }
    if (is_spline_surface(v1) && is_spline_surface(v2)) {
        int code = 3;
        zm_iso_line_end_to_end(spline_of(v1), first, spline_of(v2), second,
                               zm_edge_geombuild_tol(edge), code);
        // Code 0 sets both flags, 1 the first alone, 2 the second alone and 3 neither. Code 4
        // leaves them as the detail functions did.
        if (code != 4) {
            first.end_to_end = code == 0 || code == 1 ? 1 : 0;
            second.end_to_end = code == 0 || code == 2 ? 1 : 0;
        }
    } else {
        // A spline beside a plane spans it; beside another analytic face
        // nothing says so.
        const int beside_plane = is_plane_surface(v1) || is_plane_surface(v2) ? 1 : 0;
        first.end_to_end = beside_plane;
        second.end_to_end = beside_plane;
    }
    return found;
}

// Counts the coedges whose record answers is_uv(). The records are filled before the later exits,
// so a caller can use them even when the count is 0. Without an attribute they are not written.
int zm_edge_uv_kind(EDGE* edge, zm_coedge_details& first, zm_coedge_details& second) {
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* attrib =
        edge == nullptr ? nullptr : find_edge_geombuild_attrib(edge);
    if (attrib == nullptr) {
        return 0;
    }
    attrib->get_coedge_details(first, second);
    if (edge_curve(edge) == nullptr || both_analytic(first, second)) {
        return 0;
    }
    return (first.is_uv() != 0 ? 1 : 0) + (second.is_uv() != 0 ? 1 : 0);
}

int zm_is_tangent_analytic_uv_boundary_edge(EDGE* edge) {
    COEDGE* c1 = edge == nullptr ? nullptr : edge->coedge();
    COEDGE* c2 = raw_partner_of_first(edge);
    // The partner's partner must be the first coedge again, which limits the test to edges with
    // exactly two coedges.
    if (c2 == nullptr || c2->partner_or_null() != c1) {
        return 0;
    }
    const surface* s1 = face_surface(get_face_of_coedge(c1));
    const surface* s2 = face_surface(get_face_of_coedge(c2));
    // Equal answers mean two splines or none, and this test wants exactly one.
    if (s1 == nullptr || s2 == nullptr || is_spline_surface(s1) == is_spline_surface(s2)) {
        return 0;
    }
    // A tangency not measured yet (-1) does not count as tangential.
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* attrib = find_edge_geombuild_attrib(edge);
    if (attrib == nullptr || attrib->is_tangential(0) != 1) {
        return 0;
    }
    zm_coedge_details d1;
    zm_coedge_details d2;
    attrib->get_coedge_details(d1, d2);
    // The recorded kinds must differ as well, since the choice of sides below relies on exactly
    // one record being analytic.
    if (d1.is_analytic() == d2.is_analytic() || d1.surface_type == PLANE_TYPE ||
        d2.surface_type == PLANE_TYPE) {
        return 0;
    }
    const zm_coedge_details& spline_side = d1.is_analytic() ? d2 : d1;
    const zm_coedge_details& analytic_side = d1.is_analytic() ? d1 : d2;
    return spline_side.is_uv_boun() && analytic_side.is_uv() ? 1 : 0;
}

// Sorts tangential edges with a spline on at least one side. Two splines meeting along boundaries
// give 1, 2 or 3 when both, one or neither of the lines is end to end. A spline boundary beside a
// plane gives 4, one beside an iso line of another analytic face gives 5, and everything else 0.
int zm_isospline_class(EDGE* edge) {
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* attrib =
        edge == nullptr ? nullptr : find_edge_geombuild_attrib(edge);
    if (attrib == nullptr || attrib->is_tangential(0) != 1) {
        return 0;
    }
    zm_coedge_details d1;
    zm_coedge_details d2;
    // Called for the two records it fills; its count is not needed. The attribute was found above,
    // so they are certain to be filled.
    zm_edge_uv_kind(edge, d1, d2);
    if (both_analytic(d1, d2)) {
        return 0;
    }
    if (d1.is_analytic() != d2.is_analytic()) {
        if ((d1.surface_type == PLANE_TYPE && d2.is_uv_boun()) ||
            (d2.surface_type == PLANE_TYPE && d1.is_uv_boun())) {
            return 4;
        }
        // A plane whose spline neighbour is not on a boundary also arrives here and gets 0,
        // because the called test turns planes down.
        return zm_is_tangent_analytic_uv_boundary_edge(edge) ? 5 : 0;
    }
    if (!d1.is_uv_boun() || !d2.is_uv_boun()) {
        return 0;
    }
    const int spanning = (d1.is_end_to_end() != 0 ? 1 : 0) + (d2.is_end_to_end() != 0 ? 1 : 0);
    return spanning == 2 ? 1 : (spanning == 1 ? 2 : 3);
}
