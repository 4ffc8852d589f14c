/*
 * Smooths creased geometry in two ways. A face's spline is copied, raised from degree 1 where it
 * is not straight, respaced at its full knots, and then loses the chosen knots with their control
 * rows; an edge's intcurve is sampled and interpolated anew. The geometry routines hand back a new
 * object or nothing, and only the two entity routines at the top change the model, after or under
 * a check of the gap between edges and faces. Pcurves go last, because they belong to the replaced
 * geometry.
 */
#include "heal/veviruza/geom_bld/bend_remove.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/geom_bld/current_geometry_impl.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/fit.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/geometry_samples.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/geom_bld/bend_remove";

// An edge needing more facets than this is left alone rather than refitted
// with a large interpolation.
constexpr int refit_facets = 500;

// A negative index would turn into a huge unsigned one, so callers test for the -1 of
// first_equal_knot before they index with it.
std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// Knots count as equal within the kernel's knot tolerance, because respacing and rebuilding can
// leave copies of a knot that differ in their last digits.
bool same_knot(double a, double b) {
    return std::fabs(a - b) <= bs3_surface_knottol();
}

// The number of interior knot values of exactly `degree` multiplicity.
int count_full_knots(const qstd::qor_vector<double>& k, int degree) {
    const int n = static_cast<int>(k.size());
    // A vector with degree + 1 knots at either end and one interior knot has 2 * degree + 3
    // entries; a shorter one has nothing to count, and the indexes below could leave it.
    if (degree < 1 || n < 2 * degree + 3) {
        return 0;
    }
    const double low = k[at(degree)];
    const double high = k[at(n - degree - 1)];
    int count = 0;
    int i = degree + 1;
    while (i <= n - degree - 2) {
        // A run is the group of neighbours equal to its first knot. With degree 2 and knots 0 0 0
        // 1 1 2 2 2, low is 0, high is 2, and the scan covers entries 3 and 4: one run of two, so
        // the count is 1.
        int run = 1;
        while (i + run <= n - degree - 2 && same_knot(k[at(i + run)], k[at(i)])) {
            ++run;
        }
        // A run longer or shorter than the degree is not counted, nor is one that equals an end of
        // the range, since a crease lies strictly inside it.
        if (run == degree && !same_knot(k[at(i)], low) && !same_knot(k[at(i)], high)) {
            ++count;
        }
        i += run;
    }
    return count;
}

// The control polylines of the u direction, one run of num_u points for
// each v index, from the v-fastest grid.
qstd::qor_vector<QOR::position> u_polylines(const bs3_surface_array& a) {
    // In a grid with num_u 3 and num_v 2 the entries are taken in the order 0, 2, 4, then 1, 3, 5,
    // which makes two runs of three points.
    qstd::qor_vector<QOR::position> runs;
    runs.reserve(a.ctrlpts.size());
    for (int iv = 0; iv < a.num_v; ++iv) {
        for (int iu = 0; iu < a.num_u; ++iu) {
            runs.push_back(a.ctrlpts[at(iu * a.num_v + iv)]);
        }
    }
    return runs;
}

// The u polyline of v index iv (with its weights) as a bs3 curve of the u
// degree, knots and form.
bs3_curve_owner u_polyline_curve(const bs3_surface_array& a, int iv) {
    bs3_curve_array c;
    c.degree = a.degree_u;
    c.rational = a.rational_u;
    c.form = a.form_u;
    c.knots = a.knots_u;
    for (int iu = 0; iu < a.num_u; ++iu) {
        c.ctrlpts.push_back(a.ctrlpts[at(iu * a.num_v + iv)]);
        if (a.rational_u) {
            c.weights.push_back(a.weights[at(iu * a.num_v + iv)]);
        }
    }
    return bs3_curve_owner(bs3_curve_from_array(c, QOR::get_resnor()));
}

// The grid with its u and v roles swapped, so that one raising routine
// serves both directions.
bs3_surface_array transposed(const bs3_surface_array& a) {
    // The copy gives the arrays their size; the loops then write to t and read from a, so no point
    // is overwritten before it is read. In a 3 x 2 grid, point (2, 0) moves from entry 4 to entry
    // 2. Applying the function twice gives the first grid back.
    bs3_surface_array t = a;
    std::swap(t.degree_u, t.degree_v);
    std::swap(t.rational_u, t.rational_v);
    std::swap(t.form_u, t.form_v);
    std::swap(t.pole_u, t.pole_v);
    std::swap(t.num_u, t.num_v);
    std::swap(t.knots_u, t.knots_v);
    for (int iu = 0; iu < a.num_u; ++iu) {
        for (int iv = 0; iv < a.num_v; ++iv) {
            t.ctrlpts[at(iv * a.num_u + iu)] = a.ctrlpts[at(iu * a.num_v + iv)];
            if (!a.weights.empty()) {
                t.weights[at(iv * a.num_u + iu)] = a.weights[at(iu * a.num_v + iv)];
            }
        }
    }
    return t;
}

// Raises the u degree of the grid by k; false, with the grid unchanged,
// when a polyline cannot be raised or comes back with another length.
bool raise_u_degree(bs3_surface_array& a, int k) {
    // The polylines are raised one at a time as curves and then woven back into one grid. A
    // polyline of degree 1 with three points and one interior knot becomes degree 2 with five
    // points, and the interior knot becomes double, so a crease still shows as a full knot.
    qstd::qor_vector<bs3_curve_array> raised;
    for (int iv = 0; iv < a.num_v; ++iv) {
        bs3_curve_owner c;
        if (trapped_call([&] {
                c = u_polyline_curve(a, iv);
                for (int i = 0; i < k; ++i) {
                    bs3_curve_degree_elevate(c.get());
                }
            }) == 0) {
            return false;
        }
        raised.push_back(bs3_curve_to_array(c.get()));
        // The polylines share one u knot vector, taken below from the first of them, so they must
        // all come back with the same number of points.
        if (raised.back().ctrlpts.size() != raised.front().ctrlpts.size()) {
            return false;
        }
    }
    // This happens when num_v is 0, and front() below needs an element.
    if (raised.empty()) {
        return false;
    }
    const int num_u = static_cast<int>(raised.front().ctrlpts.size());
    bs3_surface_array out = a;
    out.degree_u = a.degree_u + k;
    out.num_u = num_u;
    out.knots_u = raised.front().knots;
    out.ctrlpts.assign(at(num_u * a.num_v), QOR::position());
    out.weights.assign(a.rational_u || a.rational_v ? at(num_u * a.num_v) : 0, 1.0);
    for (int iv = 0; iv < a.num_v; ++iv) {
        for (int iu = 0; iu < num_u; ++iu) {
            out.ctrlpts[at(iu * a.num_v + iv)] = raised[at(iv)].ctrlpts[at(iu)];
            if (!out.weights.empty() && !raised[at(iv)].weights.empty()) {
                out.weights[at(iu * a.num_v + iv)] = raised[at(iv)].weights[at(iu)];
            }
        }
    }
    // The caller's grid is written only here, after the last step that can fail.
    a = std::move(out);
    return true;
}

// Replaces s by the surface of the grid; false, with s unchanged, when the
// grid makes none.
bool replace_surface(bs3_surface_owner& s, const bs3_surface_array& a) {
    // The result of the trapped call is not needed: made stays null both when the build raises and
    // when it returns nothing.
    bs3_surface_owner made;
    trapped_call([&] { made.reset(bs3_surface_from_ctrlpts(a, QOR::get_resabs())); });
    if (!made) {
        return false;
    }
    s = std::move(made);
    return true;
}

// The first interior knot equal to value; -1 when there is none.
int first_equal_knot(const qstd::qor_vector<double>& k, double value) {
    // The first and the last entry are never returned. For a repeated knot the result is the first
    // copy, which the control row arithmetic of the callers relies on.
    for (int j = 1; j + 1 < static_cast<int>(k.size()); ++j) {
        if (same_knot(k[at(j)], value)) {
            return j;
        }
    }
    return -1;
}

// Drops the control points (and weights) of u index index - 1.
void remove_control_row(qstd::qor_vector<QOR::position>& points, int index, int num_v,
                        qstd::qor_vector<double>& weights) {
    // A u row is one solid block of num_v entries, so a single erase is enough. With index 3 and
    // num_v 4, entries 8 to 11 go.
    const auto from = static_cast<std::ptrdiff_t>((index - 1) * num_v);
    points.erase(points.begin() + from, points.begin() + from + num_v);
    if (!weights.empty()) {
        weights.erase(weights.begin() + from, weights.begin() + from + num_v);
    }
}

// A spline on the bs3 surface, reversed like `like`; null when it cannot be
// made.
std::unique_ptr<surface> spline_like(const spline& like, bs3_surface_owner bs) {
    std::unique_ptr<spline> made;
    // The owner gives the surface up only after the constructor has succeeded; if it raises, bs
    // still holds the surface and frees it on return.
    if (trapped_call([&] { made = std::make_unique<spline>(bs.get()); }) == 0 || !made) {
        return {};
    }
    bs.release();
    // The bs3 surface carries no sense of its own, so the reversal has to be put on the new spline
    // or the face would turn its normal round.
    if (like.reversed()) {
        made->negate();
    }
    return made;
}

// Drops the pcurves of the coedges gathered from the entity (a face's own,
// or every coedge of an edge).
void drop_pcurves(ENTITY* entity) {
    ENTITY_LIST coedges;
    get_coedges(entity, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        if (zm_get_coedge_geometry(c) != nullptr) {
            zm_set_coedge_geometry(c, nullptr);
        }
    }
}

}  // namespace

// Works out the new surface completely before touching the face, so a refusal needs no rollback.
// The tests run in order: s and smooth may be dereferenced only once the earlier ones have passed.
int ntq_remove_face_bends(FACE* face, double angle_tol, double dist_tol) {
    const spline* s = zm_face_spline(face);
    std::unique_ptr<surface> smooth;
    // Knot removal does not recompute the remaining control points: it is
    // exact only where the respacing made the surface smooth, and a surface
    // that moved away from the face's edges would open the face up.
    if (s == nullptr || ntq_remove_spline_bends(*s, smooth, angle_tol, dist_tol) == 0 ||
        !zm_face_edges_stay_on(face, *s, *smooth)) {
        return 0;
    }
    // The cast holds because spline_like, the one source of this surface, makes nothing but
    // splines.
    zm_set_face_geometry(face,
                         new (source_file, __LINE__) SPLINE(static_cast<const spline&>(*smooth)));
    // The pcurves were drawn in the parameters of the old surface, which the respacing has
    // changed.
    drop_pcurves(face);
    return 1;
}

// Sets the refitted curve on trial, since the gap is measured through the edge itself, and takes
// it back when a face is left too far away.
int ntq_remove_edge_bends(EDGE* edge, double angle_tol, double dist_tol) {
    const intcurve* c = zm_edge_intcurve(edge);
    std::unique_ptr<intcurve> smooth;
    if (c == nullptr || ntq_remove_intcurve_bends(*c, smooth, angle_tol, dist_tol) == 0) {
        return 0;
    }
    // The refit rounds the kink off: it must not leave the faces of the
    // edge farther than the old curve did, or than the edge's tolerance.
    ENTITY_LIST faces;
    get_faces(edge, faces);
    // Holds one entry for each face, in list order, so that the second loop can use the same
    // index. These gaps must be taken before the new curve is set.
    qstd::qor_vector<double> before;
    for (int i = 0; i < faces.count(); ++i) {
        SURFACE* s = zm_get_face_geometry(static_cast<FACE*>(faces[i]));
        before.push_back(
            s == nullptr || !s->has_equation() ? -1.0 : zm_edge_surface_gap(edge, s->equation()));
    }
    // The frame must be open before the edge changes, or the rollback would have nothing to undo.
    api_bb_save frame(bb_type::trial);
    zm_set_edge_geometry(edge, new (source_file, __LINE__) INTCURVE(*smooth));
    const double allowed = edge_tolerance(edge);
    for (int i = 0; i < faces.count(); ++i) {
        SURFACE* s = zm_get_face_geometry(static_cast<FACE*>(faces[i]));
        if (s == nullptr || !s->has_equation()) {
            continue;
        }
        const double gap = zm_edge_surface_gap(edge, s->equation());
        // A negative gap means it could not be measured, which counts as a failure. With an old
        // gap of 0.002 and a tolerance of 0.001, a new gap of 0.0015 passes and one of 0.003 rolls
        // back. An old gap of -1 leaves the tolerance as the limit.
        if (gap < 0.0 || gap > std::max(before[static_cast<std::size_t>(i)], allowed)) {
            frame.roll_back();
            return 0;
        }
    }
    // Every pcurve of the edge followed the old curve's parameter.
    drop_pcurves(edge);
    frame.update_from_bb();
    return 1;
}

int ntq_remove_spline_bends(const spline& s, std::unique_ptr<surface>& out, double angle_tol,
                            double dist_tol) {
    // The output is cleared first, so s must not be the surface that out owns.
    out.reset();
    if (s.sur() == nullptr) {
        return 0;
    }
    // Raising the degree replaces the surface it is given, so the work is done on a copy and s
    // stays as it is.
    bs3_surface_owner work(bs3_surface_copy(s.sur()));
    if (!work || (bs3_surface_rational_u(work.get()) && bs3_surface_rational_v(work.get()))) {
        return 0;
    }
    int straight_u = 0;
    int straight_v = 0;
    // At degree 1 any simple interior knot has full multiplicity, even on a flat run. A straight
    // direction is therefore left out of the count, and a bent one is raised to degree 2, which
    // gives knot removal a curve it can smooth.
    if (bs3_surface_degree_u(work.get()) == 1) {
        straight_u = ntq_is_straight_direction(work.get(), bend_dir_u);
        if (straight_u == 0 && zm_raise_surface_degree_u(work, 1) == 0) {
            return 0;
        }
    }
    if (bs3_surface_degree_v(work.get()) == 1) {
        straight_v = ntq_is_straight_direction(work.get(), bend_dir_v);
        if (straight_v == 0 && zm_raise_surface_degree_v(work, 1) == 0) {
            return 0;
        }
    }
    if (straight_u == 1 && straight_v == 1) {
        return 0;
    }
    // Both counts must start at 0, because a skipped direction is not written by the count.
    int u_bends = 0;
    int v_bends = 0;
    ntq_count_surface_bends(work.get(), u_bends, straight_u, v_bends, straight_v);
    if (u_bends == 0 && v_bends == 0) {
        return 0;
    }
    bs3_surface_owner respaced;
    zm_bs3_surface_respace_bend_knots(work.get(), respaced, angle_tol, u_bends, v_bends);
    if (!respaced) {
        return 0;
    }
    qstd::qor_vector<double> ku;
    qstd::qor_vector<double> kv;
    zm_bs3_surface_bend_knots(respaced.get(), u_bends, v_bends, ku, kv, dist_tol, angle_tol);
    // Respacing alone is not a result: without a knot to remove, the face keeps its surface.
    if (ku.empty() && kv.empty()) {
        return 0;
    }
    bs3_surface_owner reduced;
    ntq_remove_surface_knots(respaced.get(), ku.data(), static_cast<int>(ku.size()), kv.data(),
                             static_cast<int>(kv.size()), reduced);
    if (!reduced) {
        return 0;
    }
    out = spline_like(s, std::move(reduced));
    return out ? 1 : 0;
}

int ntq_remove_intcurve_bends(const intcurve& c, std::unique_ptr<intcurve>& out,
                              double /*angle_tol*/, double /*dist_tol*/) {
    out.reset();
    // The curve is read without the sense of the intcurve, which is put back by the negate at the
    // end.
    const bs3_curve_def* b = c.cur();
    int jumps = 0;
    if (b == nullptr || bs3_curve_rational(b) || bs3_curve_closed(b)) {
        return 0;
    }
    c.discontinuities(jumps, 1);
    if (jumps == 0) {
        return 0;
    }
    const QOR::interval range = bs3_curve_range(b);
    qstd::qor_vector<QOR::position> points;
    qstd::qor_vector<double> params;
    const int made = bs3_curve_facet(b, range.low(), range.high(), QOR::get_resfit(), refit_facets,
                                     points, params);
    // Reaching the facet limit may mean the sampling was cut short, so it is refused like a
    // failure. Sifting runs only after that test, and an interpolation needs at least two points
    // left.
    if (made == 0 || made >= refit_facets || sift_points(points, params) < 2) {
        return 0;
    }
    bs3_curve_owner smooth;
    // The samples' parameters are not passed on, so the new curve has its own spacing. Stretching
    // it to the old range makes the ends agree, but a parameter in between may name another point
    // than before.
    trapped_call([&] {
        smooth.reset(bs3_curve_interp(static_cast<int>(points.size()), points.data(), nullptr,
                                      nullptr, QOR::get_resfit()));
        bs3_curve_reparam(smooth.get(), range.low(), range.high());
    });
    intcurve* refit = nullptr;
    if (!smooth || zm_wrap_make_intcurve(refit, smooth.get(), 0.0, nullptr, nullptr) == 0 ||
        refit == nullptr) {
        return 0;
    }
    // The intcurve holds the bs3 curve from here on; keeping it in the owner as well would free it
    // twice.
    smooth.release();
    out.reset(refit);
    if (c.reversed()) {
        out->negate();
    }
    return 1;
}

// A null surface leaves both counts as the caller set them.
void ntq_count_surface_bends(const bs3_surf_def* s, int& u_bends, int skip_u, int& v_bends,
                             int skip_v) {
    if (s == nullptr) {
        return;
    }
    if (skip_u == 0) {
        u_bends = count_full_knots(bs3_surface_knots_u(s), bs3_surface_degree_u(s));
    }
    if (skip_v == 0) {
        v_bends = count_full_knots(bs3_surface_knots_v(s), bs3_surface_degree_v(s));
    }
}

int ntq_is_straight_direction(const bs3_surf_def* s, int dir) {
    const bs3_surface_array a = bs3_surface_to_array(s);
    // The grid already stores the v polylines one after another, num_u runs of num_v points, so it
    // can be tested as it stands.
    if (dir == bend_dir_v) {
        return ntq_are_control_rows_straight(a.num_v, a.num_u, a.ctrlpts.data());
    }
    // The grid runs v fastest: the u polylines are gathered first, so that
    // each is tested as one run and not as a slice across several.
    const qstd::qor_vector<QOR::position> runs = u_polylines(a);
    return ntq_are_control_rows_straight(a.num_u, a.num_v, runs.data());
}

int ntq_are_control_rows_straight(int count, int rows, const QOR::position* points) {
    if (count < 3) {
        return 1;
    }
    const double resnor = QOR::get_resnor();
    for (int row = 0; row < rows; ++row) {
        const QOR::position* run = points + static_cast<std::ptrdiff_t>(row) * count;
        for (int i = 0; i + 2 < count; ++i) {
            // The legs are scaled to unit length, so the cross product measures the sine of the
            // turn and not the size of the model. A right-angled corner gives 1 and ends the test
            // at once.
            const QOR::vector first = QOR::normalise(run[i + 1] - run[i]);
            const QOR::vector second = QOR::normalise(run[i + 2] - run[i + 1]);
            if (QOR::cross(second, first).len() > resnor) {
                return 0;
            }
        }
    }
    return 1;
}

// Works on the array form and builds a surface once at the end. The search runs on the shortened
// vector, so a value listed twice takes two copies out. s must not be owned by out, which is
// cleared first.
void ntq_remove_surface_knots(const bs3_surf_def* s, const double* u_knots, int num_u_knots,
                              const double* v_knots, int num_v_knots, bs3_surface_owner& out) {
    out.reset();
    if (s == nullptr) {
        return;
    }
    bs3_surface_array a = bs3_surface_to_array(s);
    for (int i = 0; i < num_u_knots; ++i) {
        // For u knots 0 0 0 1 1 2 2 2 with five rows and the value 1, j is 3 and row 2 goes, the
        // control point at the crease. That leaves knots 0 0 0 1 2 2 2 and four rows.
        const int j = first_equal_knot(a.knots_u, u_knots[i]);
        // The bounds keep row j - 1 inside the grid; a value that was not found arrives here as
        // -1.
        if (j < 1 || j > a.num_u) {
            continue;
        }
        a.knots_u.erase(a.knots_u.begin() + j);
        remove_control_row(a.ctrlpts, j, a.num_v, a.weights);
        // The count must fall with the knots and the points, because the next offsets and the v
        // loop are computed from it.
        --a.num_u;
    }
    for (int i = 0; i < num_v_knots; ++i) {
        const int j = first_equal_knot(a.knots_v, v_knots[i]);
        if (j < 1 || j > a.num_v) {
            continue;
        }
        a.knots_v.erase(a.knots_v.begin() + j);
        ntq_remove_control_column(a.ctrlpts, j, a.num_u, a.num_v, a.weights);
        --a.num_v;
    }
    // If the build fails, out ends up null, which is how the caller learns of it.
    bs3_surface_owner made;
    trapped_call(
        [&] { made.reset(bs3_surface_from_ctrlpts(a, QOR::get_resabs(), bs3_surface_knottol())); });
    out = std::move(made);
}

void ntq_remove_control_column(qstd::qor_vector<QOR::position>& points, int index, int num_u,
                               int num_v, qstd::qor_vector<double>& weights) {
    if (index < 1 || index > num_v) {
        return;
    }
    // A column is spread over the grid, one entry in each u row. Going from the last row to the
    // first keeps the offsets still to come valid: with num_u 2, num_v 3 and index 2, entry 4 goes
    // before entry 1. The caller lowers num_v itself.
    for (int iu = num_u - 1; iu >= 0; --iu) {
        const auto i = static_cast<std::ptrdiff_t>(iu * num_v + index - 1);
        points.erase(points.begin() + i);
        if (!weights.empty()) {
            weights.erase(weights.begin() + i);
        }
    }
}

int zm_raise_surface_degree_u(bs3_surface_owner& s, int k) {
    if (!s || k < 1) {
        return 0;
    }
    bs3_surface_array a = bs3_surface_to_array(s.get());
    // The surface is replaced only if the grid was raised, so a failure in either step leaves s as
    // it was.
    return raise_u_degree(a, k) && replace_surface(s, a) ? 1 : 0;
}

int zm_raise_surface_degree_v(bs3_surface_owner& s, int k) {
    if (!s || k < 1) {
        return 0;
    }
    // The v degree is raised as the u degree of the swapped grid, which must be swapped back
    // before the surface is built.
    bs3_surface_array a = transposed(bs3_surface_to_array(s.get()));
    return raise_u_degree(a, k) && replace_surface(s, transposed(a)) ? 1 : 0;
}
