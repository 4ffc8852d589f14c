// Spline surfaces of faces with free edges cut down to the part the face
// uses.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/splitsur/trim_sur.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/spline.hpp"
#include "tests/heal/geom_bld/test_pcurve_fixtures.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"

namespace {

using namespace pcurve_test;
using geom_utl_test::expect_valid;
using kernel_test::delete_model;

constexpr double pi = std::numbers::pi;

// Each test body runs between one successful start of healing and its termination. If the start
// does not return 1, the ASSERT is fatal, so gtest skips the test body but still calls TearDown.
class TrimSurfaces : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

// The bicubic test patch over [0, 1]^2 with simple interior u knots.
bs3_surface patch_with_u_knots(std::initializer_list<double> knots) {
    bs3_surface bs = kernel_test::make_bicubic_patch(0.3);
    // Knot insertion leaves the shape unchanged, so these patches differ from the plain one only
    // in where a cut can find a knot to snap to.
    for (double k : knots) {
        bs3_surface_add_knot(bs, k, 1, 0, bs3_surface_knottol());
    }
    return bs;
}

// A surface periodic in u: a ring of six control columns about the z axis,
// lifted along v from z = 0 to 1, on u in [0, 6] and v in [0, 1].
bs3_surface tube() {
    bs3_surface_array a;
    a.degree_u = 3;
    a.degree_v = 1;
    a.form_u = bs3_form::periodic;
    // Nine columns are the six of the ring plus degree_u = 3 repeated ones, which make the cubic
    // close on itself.
    a.num_u = 9;
    a.num_v = 2;
    for (int iu = 0; iu < a.num_u; ++iu) {
        // The modulo makes columns 6, 7 and 8 coincide with 0, 1 and 2. Without it the angle would
        // still come round, but rounding could keep the repeated points from being identical.
        const double angle = 2.0 * pi * (iu % 6) / 6.0;
        for (int iv = 0; iv < a.num_v; ++iv) {
            a.ctrlpts.emplace_back(std::cos(angle), std::sin(angle), static_cast<double>(iv));
        }
    }
    // A cubic with nine columns needs 9 + 3 + 1 = 13 knots, here -3 to 9. The usable range runs
    // from the fourth knot, 0, to the tenth, 6, which is where the period of 6 comes from.
    for (int i = -3; i <= 9; ++i) {
        a.knots_u.push_back(i);
    }
    a.knots_v = {0, 0, 1, 1};
    return bs3_surface_from_ctrlpts(a);
}

// Adds no tolerance of its own to the intervals' comparison, so callers use it where the box must
// be reproduced and not merely approached.
bool same_box(const QOR::par_box& a, const QOR::par_box& b) {
    return a.u_range() == b.u_range() && a.v_range() == b.v_range();
}

// Takes the first face of the first shell of the first lump. After close_with_twin this is still
// the original face, because the twin is linked in behind it.
FACE* only_face(BODY* body) {
    return body->lump()->shell()->face();
}

// The cast is unchecked, so the face must lie on a spline. The reference belongs to the face's
// present geometry and has to be fetched again after a trim that may replace it.
const spline& surface_of(FACE* face) {
    return static_cast<const spline&>(face->geometry()->equation());
}

void expect_pcurves_on_edges(BODY* body) {
    ENTITY_LIST coedges;
    get_coedges(body, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        // Coedges without a pcurve are passed over, so this does not prove that a trim left
        // pcurves in place.
        if (c->geometry() != nullptr) {
            EXPECT_LT(pcurve_deviation(c), 1e-6);
        }
    }
}

TEST_F(TrimSurfaces, FaceSurfaceCutToTheBoxOfItsPcurves) {
    struct row {
        const char* name;
        bs3_surface (*make)();
        QOR::par_box face_box;
        QOR::par_box expected;  // the surface's range afterwards
    };
    const QOR::interval unit(0.0, 1.0);
    for (const row& r : {
             row{"the middle third in u",
                 [] { return kernel_test::make_bicubic_patch(0.3); },
                 {QOR::interval(1.0 / 3.0, 2.0 / 3.0), unit},
                 {QOR::interval(1.0 / 3.0, 2.0 / 3.0), unit}},
             row{"sides near knots snap onto them",
                 [] {
                     // The u sides lie 0.0005 and 0.0002 from the knots 0.25 and 0.75, and are
                     // expected to move out onto them. No knots were added in v, so 0.2 and 0.9
                     // stay as they are.
                     return patch_with_u_knots({0.25, 0.75});
                 },
                 {QOR::interval(0.2505, 0.7498), QOR::interval(0.2, 0.9)},
                 {QOR::interval(0.25, 0.75), QOR::interval(0.2, 0.9)}},
             row{"closed in u: cut in v only",
                 tube,
                 {QOR::interval(1.0, 2.0), QOR::interval(0.25, 0.75)},
                 {QOR::interval(0.0, 6.0), QOR::interval(0.25, 0.75)}},
         }) {
        SCOPED_TRACE(r.name);
        BODY* body = spline_sheet(r.make(), &r.face_box);
        ASSERT_NE(body, nullptr);
        FACE* face = only_face(body);
        // Taken before the trim, from the middle of the face's box, so the point must still lie on
        // whatever surface remains. In the first row that is (0.5, 0.5).
        const QOR::position inside = face->geometry()->equation().eval_position(
            {r.face_box.u_range().mid_pt(), r.face_box.v_range().mid_pt()});
        ntq_trim_body_surfaces(body, 0.0);
        const QOR::par_box got = surface_of(face).param_range();
        EXPECT_NEAR(got.u_range().low(), r.expected.u_range().low(), 1e-9);
        EXPECT_NEAR(got.u_range().high(), r.expected.u_range().high(), 1e-9);
        EXPECT_NEAR(got.v_range().low(), r.expected.v_range().low(), 1e-9);
        EXPECT_NEAR(got.v_range().high(), r.expected.v_range().high(), 1e-9);
        EXPECT_LT(QOR::distance(face->geometry()->equation().point_perp(inside), inside), 1e-9)
            << "the same surface, only smaller";
        expect_pcurves_on_edges(body);
        expect_valid(body, r.name);
        delete_model(body);
    }
}

// A second face on the same edges, against the first: every coedge of the
// pillow has a partner.
void close_with_twin(BODY* body) {
    // Builds the twin's loop by walking the original backwards and flipping each sense, so the new
    // coedges again join end to start. For coedges 0, 1, 2, 3 the twin's order is 3, 2, 1, 0.
    FACE* face = only_face(body);
    COEDGE* first = face->loop()->start();
    COEDGE* twin_first = nullptr;
    COEDGE* previous = nullptr;
    COEDGE* c = first;
    // Stepping back before the first use means the start coedge is handled last, and the loop also
    // ends correctly for a ring of one.
    do {
        c = c->previous();
        auto* twin =
            new COEDGE(c->edge(), c->sense() == FORWARD ? REVERSED : FORWARD, previous, nullptr);
        twin_first = twin_first == nullptr ? twin : twin_first;
        previous = twin;
    } while (c != first);
    // The ring is closed by hand because the first twin was made with no previous coedge and the
    // last with no next one.
    previous->set_next(twin_first);
    twin_first->set_previous(previous);
    // The twin gets its own SPLINE entity, so replacing one face's surface does not swap the
    // other's. REVERSED matches the loop that runs the other way round.
    auto* twin_face =
        new FACE(new LOOP(twin_first), nullptr, new SPLINE(surface_of(face)), REVERSED);
    twin_face->set_sides(DOUBLE_SIDED);
    SHELL* shell = body->lump()->shell();
    face->set_next(twin_face);
    twin_face->set_shell(shell);
}

TEST_F(TrimSurfaces, FaceWithoutFreeCoedgesKeepsItsSurfaceButItsPcurvesAreCut) {
    const QOR::par_box middle(QOR::interval(0.3, 0.7), QOR::interval(0.3, 0.7));
    BODY* body = spline_sheet(kernel_test::make_bicubic_patch(0.3), &middle);
    ASSERT_NE(body, nullptr);
    close_with_twin(body);
    lengthen_pcurves(body);
    FACE* face = only_face(body);
    // Only the address is kept, since the test asks whether the face still has the very same
    // surface entity.
    const SURFACE* before = face->geometry();
    ENTITY_LIST bodies;
    bodies.add(body);
    ntq_trim_surfaces(bodies, 0.0);
    EXPECT_EQ(face->geometry(), before);
    ENTITY_LIST coedges;
    // Asks the face and not the body, because close_with_twin gave the twin's coedges no pcurves
    // to measure.
    get_coedges(face, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        // After lengthening, equal lengths show that the pcurve was cut back to the coedge's own
        // range.
        EXPECT_NEAR(c->geometry()->equation().param_range().length(), c->param_range().length(),
                    1e-9);
    }
    delete_model(body);
}

TEST_F(TrimSurfaces, CoedgeBoxFromTheRecordedPcurveWidenedByTheMargin) {
    const QOR::par_box middle(QOR::interval(0.3, 0.7), QOR::interval(0.4, 0.6));
    BODY* body = spline_sheet(kernel_test::make_bicubic_patch(0.3), &middle);
    ASSERT_NE(body, nullptr);
    COEDGE* c = only_face(body)->loop()->start();
    const QOR::par_box own = bs2_curve_box(c->geometry()->equation().cur(), QOR::get_resmch());
    QOR::par_box box;
    ASSERT_EQ(ntq_coedge_pcurve_box(c, box, 0.0), 1);
    EXPECT_TRUE(same_box(box, own)) << "margin 0: exactly the pcurve's box";
    ASSERT_EQ(ntq_coedge_pcurve_box(c, box, 0.1), 1);
    EXPECT_TRUE(same_box(box, own.widened(0.1)));

    // Recorded before the pcurve was lengthened: the recorded one counts.
    ASSERT_EQ(zm_attach_healing_attribs(body), 1);
    // The record has to be made before lengthen_pcurves. Otherwise it would hold the longer curve,
    // and the comparison with own would fail.
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    lengthen_pcurves(body);
    ASSERT_EQ(ntq_coedge_pcurve_box(c, box, 0.0), 1);
    EXPECT_TRUE(same_box(box, own));
    // Detached so that the next check cannot be answered from the recorded pcurve.
    ASSERT_EQ(zm_detach_healing_attribs(body), 1);

    // Without a pcurve one is made first.
    c->set_geometry(nullptr);
    ASSERT_EQ(ntq_coedge_pcurve_box(c, box, 0.0), 1);
    EXPECT_NE(c->geometry(), nullptr);
    EXPECT_EQ(ntq_coedge_pcurve_box(nullptr, box, 0.0), 0);
    delete_model(body);
}

// Pcurves drawn halfway towards the middle of the face: their box shows
// less than the edges use, and a cut to it would leave the edges off the
// surface.
TEST_F(TrimSurfaces, PcurvesOffTheirEdgesDoNotCutTheSurfaceFromUnderThem) {
    const QOR::par_box middle(QOR::interval(0.2, 0.8), QOR::interval(0.2, 0.8));
    BODY* body = spline_sheet(kernel_test::make_bicubic_patch(0.3), &middle);
    ASSERT_NE(body, nullptr);
    ENTITY_LIST coedges;
    get_coedges(body, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        const pcurve& p = c->geometry()->equation();
        const QOR::interval r = c->param_range();
        auto inward = [](const QOR::par_pos& uv) {
            // Halves the distance to (0.5, 0.5): 0.2 becomes 0.35 and 0.8 becomes 0.65, so the
            // pcurves span 0.35 to 0.65 while the edges still need 0.2 to 0.8.
            return QOR::par_pos(0.5 + 0.5 * (uv.u() - 0.5), 0.5 + 0.5 * (uv.v() - 0.5));
        };
        bs2_curve_owner line(bs2_curve_make_line(inward(p.eval_position(r.low())),
                                                 inward(p.eval_position(r.high())), 0.0));
        // Gives the line the coedge's parameter range, so that the pcurve is wrong in position
        // only and still runs from end to end with its edge.
        bs2_curve_reparam(line.get(), r.low(), r.high());
        // Built while p is still valid: p refers into the coedge's present pcurve, which
        // set_geometry replaces below.
        const pcurve off(line.get(), 0.0, *p.surf());
        line.release();
        c->set_geometry(new PCURVE(off));
    }
    FACE* face = only_face(body);
    const SURFACE* before = face->geometry();
    // A result of 0 together with the unchanged surface pointer shows that the cut was refused,
    // not made and then undone.
    EXPECT_EQ(ntq_trim_face_surface(face, 0.0), 0);
    EXPECT_EQ(face->geometry(), before);
    delete_model(body);
}

TEST_F(TrimSurfaces, BoxAgainstThePeriod) {
    const spline ring(tube());
    const spline open_patch(kernel_test::make_bicubic_patch(0.3));
    struct row {
        const char* name;
        const spline* s;
        double lo;
        double hi;
        int dir;
        int expected;
    };
    // The ring's period is 6. The range 5 to 7 crosses the seam at 6, while 7 to 8 is just 1 to 2
    // moved by one period. The far row lies 1e12 periods out, so stepping back one period at a
    // time would not finish in reasonable time. The range 0.5 to 7 is 6.5 long and cannot fit
    // between two seams.
    for (const row& r : {
             row{"not periodic", &open_patch, -5.0, 5.0, wrap_dir_u, 0},
             row{"inside the period", &ring, 1.0, 2.0, wrap_dir_u, 0},
             row{"across the seam", &ring, 5.0, 7.0, wrap_dir_u, 1},
             row{"a period on", &ring, 7.0, 8.0, wrap_dir_u, 0},
             row{"a period back", &ring, -5.0, -4.0, wrap_dir_u, 0},
             row{"far out, at once", &ring, 6e12 + 1.0, 6e12 + 2.0, wrap_dir_u, 0},
             row{"more than a period", &ring, 0.5, 7.0, wrap_dir_u, 1},
             row{"not periodic in v", &ring, -1.0, 2.0, wrap_dir_v, 0},
         }) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ntq_box_wraps_period(*r.s, r.lo, r.hi, r.dir), r.expected);
    }
}

TEST_F(TrimSurfaces, ParameterToleranceOfASpline) {
    // A flat unit square, one span each way: the tolerance is the asked
    // share of the span unless the curvature makes it smaller.
    const bs3_surface_owner flat(kernel_test::make_bicubic_patch(0.0));
    // The share of 0.05 on a span of length 1 gives 0.05, well below the curvature limit worked
    // out next, so the share decides.
    EXPECT_NEAR(zm_spline_param_tolerance(flat.get(), param_tol_dir_u, 0.05), 0.05, 1e-12);
    // Without the cap: a tenth of the half-chord of a circle of radius
    // 1 / resabs with sagitta resabs over a quarter of the span's length.
    const double resabs = QOR::get_resabs();
    // The root is close to 1.414, and dividing by 0.25 and then by 10 gives about 0.566. A share
    // of 10 lies far above that, so here the curvature term decides.
    const double uncapped = std::sqrt(resabs * (2.0 / resabs - resabs)) / 0.25 / 10.0;
    EXPECT_NEAR(zm_spline_param_tolerance(flat.get(), param_tol_dir_v, 10.0), uncapped, 1e-9);
    const bs3_surface_owner curved(kernel_test::make_bicubic_patch(0.3));
    EXPECT_LT(zm_spline_param_tolerance(curved.get(), param_tol_dir_u, 10.0), uncapped);
    EXPECT_EQ(zm_spline_param_tolerance(nullptr, param_tol_dir_u, 0.05), 0.0);
}

}  // namespace
