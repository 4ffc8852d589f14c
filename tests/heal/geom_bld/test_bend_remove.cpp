// Bends (creases at full-multiplicity knots) removed from edge curves and
// face surfaces, with the shape kept within the distance tolerance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "heal/veviruza/geom_bld/bend_remove.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/spline.hpp"
#include "tests/heal/geom_bld/geom_check_fixtures.hpp"
#include "tests/heal/geom_bld/test_pcurve_fixtures.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"

namespace {

using kernel_test::delete_model;

// Used by the spline and face tests, while the curve tests pass 0.01 for both tolerances. The
// crease of creased_bicubic turns by about 0.04 radians, below the 0.1 here, so its angle alone
// does not rule out smoothing.
constexpr double face_angle_tol = 0.1;
constexpr double face_dist_tol = 0.01;

// Meant for a body whose face has just received a new surface, since that step leaves the coedges
// without pcurves. The results of the calls are dropped; the caller's validity check on the body
// is what judges the outcome.
void add_missing_pcurves(BODY* body) {
    ENTITY_LIST coedges;
    get_coedges(body, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        zm_add_pcurve_to_coedge(static_cast<COEDGE*>(coedges[i]));
    }
}

// Starts and stops the healing component around each test of this fixture. The BendCounts and
// ControlRows tests further down use plain TEST, so they run without this start-up.
class BendRemoval : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

// A cubic from (0, 0, 0) over x in [0, 1] with a C0 knot at 0.5 where it
// turns up by `turn` radians; each half bows a little in y so that its
// facets are not one straight chord.
bs3_curve kinked_cubic(double turn) {
    bs3_curve_array a;
    a.degree = 3;
    // Seven control points and degree 3 need 7 + 3 + 1 = 11 knots. The knot 0.5 occurs three
    // times, as often as the degree, so the curve passes through point 3 at (0.5, 0, 0) and may
    // change direction there.
    for (int i = 0; i <= 6; ++i) {
        const double x = i / 6.0;
        // Points 0 to 3 stay at z = 0 and the later ones climb in proportion to their distance
        // from x = 0.5. With a turn of 0.05 the last point ends at tan(0.05) * 0.5, about 0.025.
        const double rise = i > 3 ? std::tan(turn) * (x - 0.5) : 0.0;
        const double bow = (i % 3 == 0) ? 0.0 : 0.02;
        a.ctrlpts.emplace_back(x, bow, rise);
    }
    a.knots = {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1};
    return bs3_curve_from_array(a);
}

// The largest distance from samples of `made` to the curve `kept`.
double curve_gap(const curve& made, const curve& kept) {
    // Samples are projected onto `kept`, so the two curves need not share a parametrisation. The
    // measure runs one way, from `made` to `kept`; a `made` that covers just a part of `kept`
    // would still score low, which is why the caller compares the ends separately.
    const QOR::interval r = made.param_range();
    double worst = 0.0;
    for (int i = 0; i <= 50; ++i) {
        const QOR::position p = made.eval_position(r.interpolate(i / 50.0));
        worst = std::max(worst, QOR::distance(p, kept.point_perp(p)));
    }
    return worst;
}

TEST_F(BendRemoval, KinkedIntcurveBecomesOneSmoothCurveOverItsRange) {
    // Both senses are run because a refit works on the underlying spline, and the result has to
    // keep the sense and the parameter range of the curve it replaces.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        intcurve kinked(kinked_cubic(0.05));
        if (reversed) {
            kinked.negate();
        }
        // Confirms that the input has a first-order discontinuity to begin with; without this, the
        // count of zero after the removal would prove nothing.
        int jumps = 0;
        kinked.discontinuities(jumps, 1);
        ASSERT_GT(jumps, 0);
        std::unique_ptr<intcurve> smooth;
        ASSERT_EQ(ntq_remove_intcurve_bends(kinked, smooth, 0.01, 0.01), 1);
        EXPECT_EQ(smooth->reversed(), reversed);
        smooth->discontinuities(jumps, 1);
        EXPECT_EQ(jumps, 0);
        EXPECT_NEAR(smooth->param_range().low(), kinked.param_range().low(), 1e-12);
        EXPECT_NEAR(smooth->param_range().high(), kinked.param_range().high(), 1e-12);
        const QOR::interval r = kinked.param_range();
        // The ends are compared at equal parameters, not by projection. A result running the wrong
        // way would put its start about a unit from the expected point and fail, though curve_gap
        // would not notice.
        for (double t : {r.low(), r.high()}) {
            EXPECT_LT(QOR::distance(smooth->eval_position(t), kinked.eval_position(t)), 1e-9);
        }
        EXPECT_LT(curve_gap(*smooth, kinked), 0.01);
    }
}

// Three inputs that must be declined, with 0 returned and the output pointer left null: one
// without a crease, one that closes on itself and one with weights.
TEST_F(BendRemoval, CurvesThatAreNotRefitted) {
    const ellipse circle(QOR::position(0, 0, 0), QOR::z_axis, QOR::vector(1, 0, 0));
    const bs3_curve_owner plain(kinked_cubic(0.05));
    bs3_curve_array rational = bs3_curve_to_array(plain.get());
    // The rational row keeps the crease of `plain`, so it is declined in spite of having a bend.
    // One weight is 2 and the rest are 1, because equal weights would describe the same shape as
    // the plain curve.
    rational.rational = true;
    rational.weights.assign(rational.ctrlpts.size(), 1.0);
    rational.weights[2] = 2.0;
    struct row {
        const char* name;
        bs3_curve spline;
    };
    for (const row& r : {row{"smooth", kernel_test::make_cubic_curve()},
                         row{"closed", bs3_curve_make_cur(circle, 0.0, 6.283185307179586)},
                         row{"rational", bs3_curve_from_array(rational)}}) {
        SCOPED_TRACE(r.name);
        const intcurve c(r.spline);
        std::unique_ptr<intcurve> out;
        EXPECT_EQ(ntq_remove_intcurve_bends(c, out, 0.01, 0.01), 0);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(BendRemoval, EdgeGetsTheSmoothCurveAndLosesItsPcurve) {
    const bs3_curve_owner kinked(kinked_cubic(0.05));
    // The vertices are placed at the curve's own ends, so the edge starts out fitting its curve
    // and the end checks below measure what the smoothing did.
    const QOR::position start = bs3_curve_start(kinked.get());
    const QOR::position end = bs3_curve_end(kinked.get());
    EDGE* e =
        geom_check_test::edge_on(new INTCURVE(intcurve(bs3_curve_copy(kinked.get()))), start, end);
    BODY* body = geom_check_test::sheet_around(e, geom_check_test::xy_plane());
    // A pcurve is requested before the smoothing, so that the null coedge geometry expected
    // afterwards shows a removal, not just the starting state.
    ASSERT_EQ(zm_add_pcurve_to_coedge(e->coedge()), 1);
    // Kept for comparing addresses alone: the edge must end up with another CURVE entity, and the
    // old one should not be read through this pointer after the call.
    const CURVE* before = e->geometry();
    ASSERT_EQ(ntq_remove_edge_bends(e, 0.01, 0.01), 1);
    EXPECT_NE(e->geometry(), before);
    EXPECT_EQ(e->coedge()->geometry(), nullptr);
    EXPECT_LT(QOR::distance(edge_param_pos(e, e->param_range().start_pt()), start), 1e-9);
    EXPECT_LT(QOR::distance(edge_param_pos(e, e->param_range().end_pt()), end), 1e-9);
    // A second call finds no bend and must return 0, so repeating the operation on an edge is
    // harmless.
    EXPECT_EQ(ntq_remove_edge_bends(e, 0.01, 0.01), 0) << "smooth now";
    delete_model(body);
}

// A grid of num_u x (degree_v + 1) control points, degree `degree_u` in u
// and `degree_v` in v, x along u and y along v; `z(iu, iv)` lifts a point.
template <class Lift>
bs3_surface_owner lifted_grid(int degree_u, std::vector<double> knots_u, Lift z, int degree_v = 3) {
    // The u count follows from the knots: 11 knots at degree 3 give 11 - 3 - 1 = 7 rows. In v
    // there is a single span with degree_v + 1 points. The u knots must yield at least two rows,
    // since x is divided by num_u - 1.
    bs3_surface_array a;
    a.degree_u = degree_u;
    a.degree_v = degree_v;
    a.num_u = static_cast<int>(knots_u.size()) - degree_u - 1;
    a.num_v = degree_v + 1;
    // v runs fastest, so point (iu, iv) is stored at iu * num_v + iv. Code that edits the array
    // directly, such as the equal-legs case below, depends on this order.
    for (int iu = 0; iu < a.num_u; ++iu) {
        for (int iv = 0; iv < a.num_v; ++iv) {
            a.ctrlpts.emplace_back(static_cast<double>(iu) / (a.num_u - 1),
                                   static_cast<double>(iv) / degree_v, z(iu, iv));
        }
    }
    a.knots_u.assign(knots_u.begin(), knots_u.end());
    // Clamped knots without interior ones: degree 3 gives 0, 0, 0, 0, 1, 1, 1, 1. The v direction
    // therefore never contributes a bend.
    a.knots_v.assign(static_cast<std::size_t>(degree_v + 1), 0.0);
    a.knots_v.insert(a.knots_v.end(), static_cast<std::size_t>(degree_v + 1), 1.0);
    return bs3_surface_owner(bs3_surface_from_ctrlpts(a));
}

// A bicubic with a C0 u knot at 0.5 where the u rows turn by about 0.04
// radians, their legs after the knot a fifth longer than before it; with
// `flat_sides` the two boundary rows stay straight, so that the surface
// keeps its boundary lines when the crease is smoothed.
bs3_surface_owner creased_bicubic(bool flat_sides = false) {
    const bs3_surface_owner grid =
        lifted_grid(3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}, [flat_sides](int iu, int iv) {
            const bool side = iv == 0 || iv == 3;
            return iu > 3 && !(flat_sides && side) ? 0.05 * (iu - 3) / 6.0 : 0.0;
        });
    bs3_surface_array a = bs3_surface_to_array(grid.get());
    // Row 3 sits exactly at x = 0.5 and is not moved. The rows after it go from a spacing of 1/6
    // to 0.2, ending at x = 1.1, and their slope becomes 0.05 / 1.2, about 0.042. The unequal
    // spacing matters: with equal legs the bend would not be removed.
    for (QOR::position& p : a.ctrlpts) {
        if (p.x() > 0.5) {
            p = QOR::position(0.5 + 1.2 * (p.x() - 0.5), p.y(), p.z());
        }
    }
    return bs3_surface_owner(bs3_surface_from_ctrlpts(a));
}

// The largest distance from a grid of samples of `made` to `kept`.
double surface_gap(const surface& made, const surface& kept) {
    // Takes 21 by 21 samples, borders included, and measures one way like curve_gap, so `kept` may
    // extend beyond `made` unnoticed.
    const QOR::par_box r = made.param_range();
    double worst = 0.0;
    for (int i = 0; i <= 20; ++i) {
        for (int j = 0; j <= 20; ++j) {
            const QOR::position p = made.eval_position(
                {r.u_range().interpolate(i / 20.0), r.v_range().interpolate(j / 20.0)});
            worst = std::max(worst, QOR::distance(p, kept.point_perp(p)));
        }
    }
    return worst;
}

TEST_F(BendRemoval, CreasedSplineLosesItsBendKnotAndKeepsItsShape) {
    const spline creased(creased_bicubic().release());
    std::unique_ptr<surface> smooth;
    ASSERT_EQ(ntq_remove_spline_bends(creased, smooth, face_angle_tol, face_dist_tol), 1);
    const bs3_surf_def* got = static_cast<const spline&>(*smooth).sur();
    // Losing the bend costs exactly one in the u count, so a result that dropped more or simply
    // copied the input fails here.
    EXPECT_EQ(bs3_surface_ncu(got), bs3_surface_ncu(creased.sur()) - 1);
    // Starting at -1 makes sure that the zeros expected below were written by the count.
    int u_bends = -1;
    int v_bends = -1;
    ntq_count_surface_bends(got, u_bends, 0, v_bends, 0);
    EXPECT_EQ(u_bends, 0);
    EXPECT_EQ(v_bends, 0);
    EXPECT_LT(surface_gap(*smooth, creased), face_dist_tol);
}

// Only a surface that still holds the face's edges is set: smoothing the
// crease moves the rows that bend, so a face bounded by them would open up.
TEST_F(BendRemoval, FaceGetsTheSmoothSurfaceWhereItStillHoldsTheEdges) {
    for (bool flat_sides : {true, false}) {
        SCOPED_TRACE(flat_sides ? "straight boundary rows" : "every row bent");
        BODY* body = pcurve_test::spline_sheet(creased_bicubic(flat_sides).release());
        ASSERT_NE(body, nullptr);
        FACE* face = body->lump()->shell()->face();
        const SURFACE* before = face->geometry();
        // A copy by value, taken before the call, because the face's SURFACE may be replaced and
        // the gap must still be measured against the old shape.
        const spline old = static_cast<const spline&>(before->equation());
        ASSERT_EQ(ntq_remove_face_bends(face, face_angle_tol, face_dist_tol), flat_sides ? 1 : 0);
        ENTITY_LIST coedges;
        get_coedges(body, coedges);
        for (int i = 0; i < coedges.count(); ++i) {
            // Compares two truths at once: with a new surface the coedge must have no pcurve, and
            // with the old surface kept it must still have one.
            EXPECT_EQ(static_cast<COEDGE*>(coedges[i])->geometry() == nullptr, flat_sides)
                << "pcurves go with a new surface only";
        }
        if (flat_sides) {
            EXPECT_NE(face->geometry(), before);
            EXPECT_LT(surface_gap(face->geometry()->equation(), old), face_dist_tol);
            // The smoothed face is a spline whose coedges have just lost their pcurves, so these
            // are made again before the body is checked for validity.
            add_missing_pcurves(body);
            geom_utl_test::expect_valid(body, "smoothed, pcurves made again");
        } else {
            EXPECT_EQ(face->geometry(), before);
        }
        delete_model(body);
    }
}

TEST_F(BendRemoval, SurfacesThatKeepTheirBends) {
    struct row {
        const char* name;
        bs3_surface_owner surface;
    };
    // Legs of equal length on both sides of the crease: the respacing has
    // nothing to change, so the bend stays.
    const double turn = 0.05;
    // Lift and x advance together by sin(turn) / 6 and cos(turn) / 6 per row, which keeps each leg
    // 1/6 long, the same as before the crease. lifted_grid sets x evenly, so the loop below has to
    // overwrite it.
    auto equal_legs = [turn](int iu, int) {
        return iu > 3 ? std::sin(turn) * (iu - 3) / 6.0 : 0.0;
    };
    bs3_surface_array even = bs3_surface_to_array(
        lifted_grid(3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}, equal_legs).get());
    for (int iu = 4; iu < even.num_u; ++iu) {
        for (int iv = 0; iv < even.num_v; ++iv) {
            QOR::position& p = even.ctrlpts[static_cast<std::size_t>(iu * even.num_v + iv)];
            p = QOR::position(0.5 + std::cos(turn) * (iu - 3) / 6.0, p.y(), p.z());
        }
    }
    std::vector<row> rows;
    rows.push_back(
        {"bilinear and straight", lifted_grid(
                                      1, {0, 0, 1, 1}, [](int, int) { return 0.0; }, 1)});
    rows.push_back({"smooth", bs3_surface_owner(kernel_test::make_bicubic_patch(0.3))});
    // The lift of 0.5 per row against an x step of 1/6 is a slope of 3, a turn of about 1.25
    // radians, far above face_angle_tol.
    rows.push_back({"a crease too deep",
                    lifted_grid(3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1},
                                [](int iu, int) { return iu > 3 ? 0.5 * (iu - 3) : 0.0; })});
    rows.push_back(
        {"respacing changes nothing", bs3_surface_owner(bs3_surface_from_ctrlpts(even))});
    // The rows are taken by non-const reference because release() empties the owner when the
    // surface passes to the spline.
    for (row& r : rows) {
        SCOPED_TRACE(r.name);
        const spline s(r.surface.release());
        std::unique_ptr<surface> out;
        EXPECT_EQ(ntq_remove_spline_bends(s, out, face_angle_tol, face_dist_tol), 0);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(BendRemoval, DegreeOneDirectionsAreRaisedOnlyWhereBent) {
    // Degree 1 by 3, its u polylines bent at the middle control point.
    bs3_surface_owner ruled =
        lifted_grid(1, {0, 0, 0.5, 1, 1}, [](int iu, int) { return iu == 1 ? 0.02 : 0.0; });
    const bs3_surface_owner flat = lifted_grid(1, {0, 0, 0.5, 1, 1}, [](int, int) { return 0.0; });
    EXPECT_EQ(ntq_is_straight_direction(ruled.get(), bend_dir_u), 0);
    EXPECT_EQ(ntq_is_straight_direction(ruled.get(), bend_dir_v), 1);
    EXPECT_EQ(ntq_is_straight_direction(flat.get(), bend_dir_u), 1);

    // The raise works on the owner in place, so the original shape has to be copied first to be
    // compared with both raised surfaces.
    const spline before(bs3_surface_copy(ruled.get()));
    ASSERT_EQ(zm_raise_surface_degree_u(ruled, 1), 1);
    EXPECT_EQ(bs3_surface_degree_u(ruled.get()), 2);
    EXPECT_EQ(bs3_surface_degree_v(ruled.get()), 3);
    const spline after(bs3_surface_copy(ruled.get()));
    EXPECT_LT(surface_gap(after, before), 1e-9) << "raising keeps the shape";
    int u_bends = 0;
    int v_bends = 0;
    ntq_count_surface_bends(ruled.get(), u_bends, 0, v_bends, 0);
    // At degree 1 the single knot at 0.5 was already of full multiplicity. At degree 2 it must
    // occur twice to hold the same corner, so it still counts as one bend.
    EXPECT_EQ(u_bends, 1) << "the knot at the bend has full multiplicity again";

    ASSERT_EQ(zm_raise_surface_degree_v(ruled, 2), 1);
    EXPECT_EQ(bs3_surface_degree_v(ruled.get()), 5);
    const spline raised_v(bs3_surface_copy(ruled.get()));
    EXPECT_LT(surface_gap(raised_v, before), 1e-9);
    // An empty owner is refused with 0.
    bs3_surface_owner none;
    EXPECT_EQ(zm_raise_surface_degree_u(none, 1), 0);
}

TEST(BendCounts, FullMultiplicityInteriorKnotsPerDirection) {
    struct row {
        const char* name;
        std::vector<double> knots_u;
        int expected_u;
    };
    for (const row& r : {
             row{"no interior knot", {0, 0, 0, 0, 1, 1, 1, 1}, 0},
             row{"one simple knot", {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 0},
             row{"one knot of full multiplicity", {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}, 1},
             row{"one double knot", {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}, 0},
             row{"two full ones and a simple one",
                 {0, 0, 0, 0, 0.25, 0.25, 0.25, 0.5, 0.75, 0.75, 0.75, 1, 1, 1, 1},
                 2},
         }) {
        SCOPED_TRACE(r.name);
        const bs3_surface_owner s = lifted_grid(3, r.knots_u, [](int, int) { return 0.0; });
        ASSERT_NE(s, nullptr);
        int u_bends = -1;
        // The last argument of the count, 1, skips the v direction. The start value 7 could not
        // come from this surface, which has no interior v knots, so finding it again proves that v
        // was left alone.
        int v_bends = 7;
        ntq_count_surface_bends(s.get(), u_bends, 0, v_bends, 1);
        EXPECT_EQ(u_bends, r.expected_u);
        EXPECT_EQ(v_bends, 7) << "a skipped direction keeps its count";
    }
}

TEST(ControlRows, StraightRunsAndColumnRemoval) {
    const std::vector<QOR::position> two_runs = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0},
                                                 {0, 1, 0}, {1, 1, 0}, {2, 1.1, 0}};
    // The arguments are points per run, then number of runs. The first run lies on y = 0; the
    // second ends at y = 1.1 instead of 1, so including it makes the answer 0.
    EXPECT_EQ(ntq_are_control_rows_straight(3, 1, two_runs.data()), 1);
    EXPECT_EQ(ntq_are_control_rows_straight(3, 2, two_runs.data()), 0);
    EXPECT_EQ(ntq_are_control_rows_straight(2, 3, two_runs.data()), 1) << "runs of two points";

    // A 2 x 3 grid: dropping v index 1 leaves the first and last of each u.
    qstd::qor_vector<QOR::position> grid;
    for (const QOR::position& p : two_runs) {
        grid.push_back(p);
    }
    // Each weight names its position, so the result shows which entries survived: flat indices 1
    // and 4 go, leaving 1, 3, 4, 6. Points and weights must be thinned together to stay matched.
    qstd::qor_vector<double> weights = {1, 2, 3, 4, 5, 6};
    ntq_remove_control_column(grid, 2, 2, 3, weights);
    ASSERT_EQ(grid.size(), 4U);
    EXPECT_EQ(grid[1], QOR::position(2, 0, 0));
    EXPECT_EQ(grid[2], QOR::position(0, 1, 0));
    EXPECT_EQ(weights, (qstd::qor_vector<double>{1, 3, 4, 6}));

    const bs3_surface_owner s = creased_bicubic();
    // A knot value the surface does not have is passed over, yet an output surface must still be
    // produced. The v direction gets no list and a count of zero.
    const double missing = 0.3;
    bs3_surface_owner out;
    ntq_remove_surface_knots(s.get(), &missing, 1, nullptr, 0, out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(bs3_surface_ncu(out.get()), bs3_surface_ncu(s.get())) << "no knot at 0.3";
}

}  // namespace
