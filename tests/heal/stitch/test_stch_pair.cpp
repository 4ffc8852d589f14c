// The coedge-pair merge: the checks that refuse a pair, the pair-only
// record, and moving everything from one vertex onto another.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cmath>
#include "heal/veviruza/attrib/aggrstch_fix.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"

#include "platform/base/versions.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

// Healing is started and ended around each test. If the start fails, the fatal assertion in SetUp
// keeps the test body from running.
class StitchCoedgePair : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

using geom_utl_test::expect_valid;
using geom_utl_test::save_of;

// Two unit squares on top of each other, each edge along x = 1 running up.
BODY* make_stacked_squares(face_sides sides) {
    // The four corners are listed twice, as indices 0 to 3 and 4 to 7, so the faces coincide in
    // space without naming a common vertex.
    return body_of_shell(build_shell(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
        {{0, 1, 2, 3}, {4, 5, 6, 7}}, false, sides, true));
}

// The 1 after the options selects recording only, where merge() further down passes 0. This mode
// is given current_tol, the merge max_tol.
int pair_only(COEDGE* c1, COEDGE* c2, double current_tol = 1e-3) {
    ntq_stitch_options options;
    options.current_tol = current_tol;
    return zm_stitch_coedge_pair(c1, c2, 0.0, 0, &options, 1, nullptr, nullptr);
}

// Each row builds a fresh body and asks for a pair-only stitch. Running the same way rules a pair
// out between single-sided faces but not between double-sided ones, while double-sided faces lying
// on each other are refused even with no gap.
TEST_F(StitchCoedgePair, ChecksRefuseWhatCannotBeOnePair) {
    struct row {
        const char* name;
        BODY* (*make)();
        double gap;
        bool same_coedge;
        int expected;
    };
    const row rows[] = {
        {"a seam between single-sided faces", [] { return make_fold(0.0, false, SINGLE_SIDED); },
         0.0, false, 1},
        {"one coedge with itself", [] { return make_fold(0.0, false, SINGLE_SIDED); }, 0.0, true,
         0},
        {"coedges running the same way", [] { return make_fold(0.01, true, SINGLE_SIDED); }, 0.01,
         false, 0},
        {"the same way on double-sided faces", [] { return make_fold(0.01, true, DOUBLE_SIDED); },
         0.01, false, 1},
        {"double-sided faces on top of each other",
         [] { return make_stacked_squares(DOUBLE_SIDED); }, 0.0, false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* body = r.make();
        // The gap must be the one the body was built with, because the two coedges are looked up
        // by it.
        const fold_pair p = fold_coedges(body, r.gap);
        ASSERT_NE(p.c1, nullptr);
        ASSERT_NE(p.c2, nullptr);
        const std::string before = save_of(body);
        EXPECT_EQ(pair_only(p.c1, r.same_coedge ? p.c1 : p.c2), r.expected);
        // A refusal must leave no trace, so the saved text of the body is compared with the one
        // taken before the call.
        if (r.expected == 0) {
            EXPECT_EQ(save_of(body), before);
        }
        delete_model(body);
    }
}

TEST_F(StitchCoedgePair, PairOnlyRecordsThePartnerAndLeavesTheTopology) {
    BODY* body = make_fold(1e-4, false, SINGLE_SIDED);
    const fold_pair p = fold_coedges(body, 1e-4);
    // Both edges need their attribute before the call, since that is where the partner is written;
    // the next test shows what happens without them.
    stitch_attrib(p.c2->edge());
    ATTRIB_ZM_ENT_STITCH_EDGE* attrib = stitch_attrib(p.c1->edge());
    ENTITY_LIST faces;
    // The body is only a placeholder entry: the count still being 1 afterwards shows that
    // recording a pair neither adds to this list nor empties it.
    faces.add(body);
    ntq_stitch_options options;
    options.current_tol = 1e-3;
    EXPECT_EQ(zm_stitch_coedge_pair(p.c1, p.c2, 0.0, 0, &options, 1, &faces, nullptr), 1);
    EXPECT_EQ(attrib->partner_edge(), p.c2->edge());
    EXPECT_EQ(find_edge_stitch_attrib(p.c2->edge())->partner_edge(), p.c1->edge());
    EXPECT_EQ(faces.count(), 1);
    EXPECT_EQ(p.c1->partner_or_null(), nullptr);
    EXPECT_NE(p.c1->edge(), p.c2->edge());
    // The coedges run against each other, so the start of one faces the end of the other; these
    // two vertices would have become one in a real merge.
    EXPECT_NE(p.c1->start(), p.c2->end());
    delete_model(body);
}

// An acceptable pair is still answered with 1 when neither edge carries an attribute, so a caller
// can't take 1 as proof that a partner was recorded.
TEST_F(StitchCoedgePair, PairOnlyAnswersOneWithoutAttributeAndChangesNothing) {
    BODY* body = make_fold(0.0, false, SINGLE_SIDED);
    const fold_pair p = fold_coedges(body, 0.0);
    const std::string before = save_of(body);
    EXPECT_EQ(pair_only(p.c1, p.c2), 1);
    EXPECT_EQ(save_of(body), before);
    delete_model(body);
}

TEST_F(StitchCoedgePair, ReplacingAVertexMovesEveryEdgeEndOntoTheKeptOne) {
    BODY* body = make_fold(0.0, false, SINGLE_SIDED);
    const fold_pair p = fold_coedges(body, 0.0);
    // The second coedge runs down where the first runs up, so its end lies on the first one's
    // start.
    VERTEX* old = p.c2->end();  // at (1, 0, 0) on the second face
    VERTEX* keep = p.c1->start();
    // Both vertices are put in the split list to show that the replacement takes out the kept one
    // as well as the lost one.
    ENTITY_LIST split;
    split.add(old);
    split.add(keep);
    ENTITY_LIST at_old;
    edges_around_vertex(old, at_old);
    ASSERT_EQ(at_old.count(), 2);
    {
        // The open frame keeps the lost vertex readable for the checks and lets the roll back
        // bring it to life again.
        api_bb_save frame;
        ntq_stitch_replace_vertex(old, keep, nullptr, &split);
        EXPECT_TRUE(old->is_lost());
        for (int i = 0; i < at_old.count(); ++i) {
            auto* e = static_cast<EDGE*>(at_old[i]);
            EXPECT_TRUE(e->start() == keep || e->end() == keep);
            EXPECT_TRUE(e->start() != old && e->end() != old);
        }
        EXPECT_FALSE(split.contains(old));
        EXPECT_FALSE(split.contains(keep));
        ENTITY_LIST at_keep;
        edges_around_vertex(keep, at_keep);
        // Two edges met at each of the two corners, so the kept vertex now has 2 + 2 = 4.
        EXPECT_EQ(at_keep.count(), 4);
        frame.roll_back();
    }
    EXPECT_FALSE(old->is_lost());
    // Replacing a vertex by itself must do nothing; otherwise the vertex would be lost while its
    // edges still use it.
    ntq_stitch_replace_vertex(keep, keep, nullptr, nullptr);
    EXPECT_FALSE(keep->is_lost());
    delete_model(body);
}

// Full merge of two coedges: the first one's edge is kept and the second one's edge is lost. The
// split list is optional, and vertices that disappear are taken out of it.
int merge(COEDGE* c1, COEDGE* c2, ENTITY_LIST* split_vertices = nullptr) {
    ntq_stitch_options options;
    options.max_tol = 1e-3;
    return zm_stitch_coedge_pair(c1, c2, 0.0, 0, &options, 0, nullptr, split_vertices);
}

// Counts the coedges sharing an edge by following partners from c. An unshared coedge has a null
// partner and gives 1; otherwise the walk ends on coming back to c.
int ring_size(COEDGE* c) {
    int n = 1;
    for (COEDGE* x = c->partner_or_null(); x != nullptr && x != c; x = x->partner_or_null()) {
        ++n;
    }
    return n;
}

TEST_F(StitchCoedgePair, MergingASeamLeavesOneSharedEdgeAndRollsBack) {
    BODY* body = make_fold(0.0, false, DOUBLE_SIDED);
    const fold_pair p = fold_coedges(body, 0.0);
    EDGE* e1 = p.c1->edge();
    EDGE* e2 = p.c2->edge();
    // The vertices are read before the merge, because afterwards the second coedge answers with
    // those of the surviving edge.
    VERTEX* start = p.c1->start();
    VERTEX* end = p.c1->end();
    VERTEX* lost_start = p.c2->start();
    ENTITY_LIST split;
    split.add(lost_start);
    const std::string before = save_of(body);
    {
        api_bb_save frame;
        ASSERT_EQ(merge(p.c1, p.c2, &split), 1);
        EXPECT_TRUE(e2->is_lost());
        EXPECT_EQ(p.c2->edge(), e1);
        EXPECT_EQ(e1->coedge_count(), 2);
        EXPECT_EQ(ring_size(p.c1), 2);
        // Both coedges now lie on one edge but still run opposite ways round their faces, so their
        // senses must differ, and the second one starts where the first one ends.
        EXPECT_NE(p.c1->sense(), p.c2->sense());
        EXPECT_EQ(p.c2->start(), end);
        EXPECT_EQ(p.c2->end(), start);
        EXPECT_FALSE(split.contains(lost_start));
        ENTITY_LIST edges;
        get_edges(body, edges);
        // Two squares have 4 + 4 edges, and one of them went with the merge.
        EXPECT_EQ(edges.count(), 7);
        expect_valid(body, "after the merge");
        frame.roll_back();
    }
    // Equal saved text shows that the roll back restored the whole body, not just the edge and its
    // vertices.
    EXPECT_EQ(save_of(body), before);
    delete_model(body);
}

// A disc of radius 1 whose circle runs anticlockwise, and in the same shell
// an annulus around it whose inner circle runs clockwise, starting at
// `angle`; both faces double-sided.
struct disc_in_annulus {
    // The two coedges belong to this body and are of no use once it is deleted.
    BODY* body;
    COEDGE* disc;
    COEDGE* inner;
};

// Makes a ring of one coedge by linking it to itself both ways. For a circle that is a complete
// loop; the pcurve tests below also use it on open straight edges, where the ends do not meet.
COEDGE* lone_coedge_on(EDGE* edge) {
    auto* c = new COEDGE(edge, FORWARD, nullptr, nullptr);
    c->set_next(c);
    c->set_previous(c);
    return c;
}

disc_in_annulus make_disc_in_annulus(double angle) {
    auto* v = new VERTEX(new APOINT(1, 0, 0));
    COEDGE* disc = lone_coedge_on(new EDGE(v, v, new ELLIPSE({0, 0, 0}, {0, 0, 1}, {1, 0, 0})));
    // The sine is negated so that the start lies clockwise from the disc's vertex, the way the
    // inner circle runs: an angle of 1 gives about (0.54, -0.84).
    const QOR::vector at(std::cos(angle), -std::sin(angle), 0.0);
    auto* w = new VERTEX(new APOINT(QOR::position(0, 0, 0) + at));
    // The vector to the vertex doubles as the major axis, so the circle's parameter starts at its
    // own vertex.
    COEDGE* inner = lone_coedge_on(new EDGE(w, w, new ELLIPSE({0, 0, 0}, {0, 0, -1}, at)));
    auto* u = new VERTEX(new APOINT(2, 0, 0));
    COEDGE* outer = lone_coedge_on(new EDGE(u, u, new ELLIPSE({0, 0, 0}, {0, 0, 1}, {2, 0, 0})));
    auto* annulus =
        new FACE(new LOOP(outer, new LOOP(inner)), nullptr, new PLANE({0, 0, 0}, {0, 0, 1}));
    // The annulus is passed as the disc's next face, which lets a shell built from the disc alone
    // hold both.
    auto* disc_face = new FACE(new LOOP(disc), annulus, new PLANE({0, 0, 0}, {0, 0, 1}));
    annulus->set_sides(DOUBLE_SIDED);
    disc_face->set_sides(DOUBLE_SIDED);
    return {body_of_shell(new SHELL(disc_face)), disc, inner};
}

// The two vertices are about 0.96 apart, far beyond the max_tol of 1e-3, and the merge still
// succeeds: it does not split closed edges but drops the second vertex. The split is made by
// zm_stitch_two_edges, tested further down.
TEST_F(StitchCoedgePair, AClosedSecondEdgeTakesTheFirstEdgesVertexAndTurnsItsCoedges) {
    const disc_in_annulus m = make_disc_in_annulus(1.0);
    EDGE* e1 = m.disc->edge();
    VERTEX* kept = e1->start();
    VERTEX* lost = m.inner->start();
    ASSERT_EQ(m.inner->sense(), FORWARD);
    {
        api_bb_save frame;
        ASSERT_EQ(merge(m.disc, m.inner), 1);
        EXPECT_EQ(m.inner->edge(), e1);
        // The inner circle ran clockwise with a forward coedge. On the disc's anticlockwise edge
        // the coedge has to be reversed to keep going the same way round the annulus.
        EXPECT_EQ(m.inner->sense(), REVERSED);
        EXPECT_TRUE(lost->is_lost());
        EXPECT_EQ(m.inner->start(), kept);
        EXPECT_EQ(ring_size(m.disc), 2);
        // The surviving circle still covers a full turn from its own vertex.
        EXPECT_NEAR(e1->param_range().length(), 2.0 * M_PI, 1e-9);
        expect_valid(m.body, "after merging the circles");
        frame.roll_back();
    }
    delete_model(m.body);
}

TEST_F(StitchCoedgePair, MergingIntoARingOfTwoGivesARingOfThree) {
    // Two faces already sharing the edge along x = 1, and a third face whose
    // own edge lies on it.
    BODY* body = body_of_shell(build_shell({{1, 0, 0},
                                            {2, 0, 0},
                                            {2, 1, 0},
                                            {1, 1, 0},
                                            {1, 1, 1},
                                            {1, 0, 1},
                                            {0, 0, 0},
                                            {1, 0, 0},
                                            {1, 1, 0},
                                            {0, 1, 0}},
                                           {{0, 1, 2, 3}, {0, 3, 4, 5}, {6, 7, 8, 9}}, true,
                                           DOUBLE_SIDED, true));
    EDGE* shared = edge_between(body, {1, 0, 0}, {1, 1, 0});
    // The last argument asks for the second edge found between the same points. Which of the two
    // comes first is not relied on: the coedge count below sorts them out.
    EDGE* single = edge_between(body, {1, 0, 0}, {1, 1, 0}, 1);
    if (shared->coedge_count() != 2) {
        std::swap(shared, single);
    }
    ASSERT_EQ(shared->coedge_count(), 2);
    // The unshared edge goes in first so that it is the survivor, which makes both coedges of the
    // shared edge move over to it.
    COEDGE* c1 = single->coedge();
    // The coedge of the shared edge that runs against c1.
    COEDGE* c2 = (shared->coedge()->start_pos() - c1->end_pos()).len() < 1e-9
                     ? shared->coedge()
                     : shared->coedge()->partner();
    {
        api_bb_save frame;  // keeps the lost edge readable
        ASSERT_EQ(merge(c1, c2), 1);
        EXPECT_TRUE(shared->is_lost());
        EXPECT_EQ(single->coedge_count(), 3);
        EXPECT_EQ(ring_size(c1), 3);
        // One turn round the ring shows that the moved coedges refer to the surviving edge too;
        // the walk stops at a null partner or back at the start.
        for (COEDGE *c = c1, *first = c1; c != nullptr;) {
            EXPECT_EQ(c->edge(), single);
            c = c->partner_or_null();
            if (c == first) {
                break;
            }
        }
    }
    delete_model(body);
}

// -------- merging one recorded pair --------

int loop_size(COEDGE* c) {
    return c->loop()->coedge_count();
}

// Circles of radius 1 stitched at a gap of 1e-3: vertices further apart
// along them than the gap split both, vertices within it are one vertex.
TEST_F(StitchCoedgePair, TwoCirclesWithVerticesApartAreSplitAndStitchedAsTwoPairs) {
    struct row {
        double angle;  // of the annulus's inner vertex
        int pieces;    // edges of each circle after the merge
    };
    // At an angle of 1 the vertices are apart, so each circle is cut at its own vertex and at the
    // other's, giving two pieces. Angles of 0 and 5e-4 are within the gap of 1e-3, and the circles
    // stay whole.
    for (const row r : {row{1.0, 2}, row{0.0, 1}, row{5e-4, 1}}) {
        SCOPED_TRACE(r.angle);
        const disc_in_annulus m = make_disc_in_annulus(r.angle);
        ntq_stitch_options options;
        options.max_tol = 1e-3;
        {
            api_bb_save frame;
            ASSERT_EQ(zm_stitch_two_edges(m.disc->edge(), m.inner->edge(), 1e-3, &options), 1);
            EXPECT_EQ(loop_size(m.disc), r.pieces);
            EXPECT_EQ(loop_size(m.inner), r.pieces);
            ENTITY_LIST edges;
            get_edges(m.body, edges);
            // The stitched circles share their pieces, and the annulus's outer circle adds one
            // more edge: 3 in the first row, 2 in the others.
            EXPECT_EQ(edges.count(), r.pieces + 1);
            for (COEDGE* c = m.disc; c != nullptr;) {
                EXPECT_EQ(c->edge()->coedge_count(), 2);
                c = c->next() == m.disc ? nullptr : c->next();
            }
            expect_valid(m.body, "after stitching the circles");
            frame.roll_back();
        }
        delete_model(m.body);
    }
}

// Unlike the coedge merge above, where the first argument's edge survives, the edge stitch picks
// the survivor by its kind of curve, so both orders must give the same result.
TEST_F(StitchCoedgePair, TheAnalyticEdgeSurvivesAnIntcurveWhicheverComesFirst) {
    for (const bool intcurve_first : {true, false}) {
        SCOPED_TRACE(intcurve_first);
        BODY* body = make_two_squares_with_geometry();
        const coincident_pair pair = coincident_edges(body);
        EDGE* line_edge = pair.first;
        EDGE* spline_edge = pair.second;
        const straight down({1, 1, 0}, {0, -1, 0});
        // The spline is made from the same downward line over 0 to 1 that the edge already
        // follows, so the two edges differ in curve type and not in position.
        spline_edge->set_geometry(new INTCURVE(intcurve(bs3_curve_make_str(down, 0.0, 1.0))));
        ntq_stitch_options options;
        {
            api_bb_save frame;
            const int merged = intcurve_first
                                   ? zm_stitch_two_edges(spline_edge, line_edge, 0.0, &options)
                                   : zm_stitch_two_edges(line_edge, spline_edge, 0.0, &options);
            EXPECT_EQ(merged, 1);
            EXPECT_FALSE(line_edge->is_lost());
            EXPECT_TRUE(spline_edge->is_lost());
            EXPECT_EQ(line_edge->coedge_count(), 2);
            frame.roll_back();
        }
        delete_model(body);
    }
}

// -------- the re-made pcurve check --------

// A coedge along the straight edge from (0, 0, lift) to (1, 0, lift) on a
// flat spline face over the unit square (u = x, v = y), with the pcurve from
// uv0 to uv1 over [0, reach].
COEDGE* coedge_on_flat_spline(const QOR::par_pos& uv0, const QOR::par_pos& uv1, double reach,
                              double lift) {
    auto* edge = new EDGE(new VERTEX(new APOINT(0, 0, lift)), new VERTEX(new APOINT(1, 0, lift)),
                          new STRAIGHT({0, 0, lift}, {1, 0, 0}));
    COEDGE* c = lone_coedge_on(edge);
    auto* face = new FACE(new LOOP(c), nullptr, new SPLINE(spline(make_bicubic_patch(0.0))));
    bs2_curve line = bs2_curve_make_line(uv0, uv1, 1e-9);
    // The range is set apart from the end points: u from 0 to 0.5 over [0, 0.5] keeps pace with
    // the edge and stops halfway, while u from 1 to 0 over [0, 1] runs backwards.
    bs2_curve_reparam(line, 0.0, reach);
    c->set_geometry(new PCURVE(pcurve(line, 1e-6, face->geometry()->equation())));
    // The body is not returned; the test reaches it again from the coedge, through loop, face,
    // shell and lump, in order to delete it.
    body_of_shell(new SHELL(face));
    return c;
}

// The same coedge with a pcurve along the whole edge but out of step with
// it: a parabola through (0, 0), (0.9, 0), (1, 0) in control points, 0.6
// along at a third of the edge.
COEDGE* coedge_out_of_step_on_flat_spline() {
    COEDGE* c = coedge_on_flat_spline({0, 0}, {1, 0}, 1.0, 0.0);
    const QOR::par_pos points[] = {{0, 0}, {0.9, 0}, {1, 0}};
    const double knots[] = {0, 0, 0, 1, 1, 1};
    // A single quadratic span with u(t) = 1.8t - 0.8t². Both ends agree with the edge, but at t =
    // 0.5 the pcurve is at u = 0.7 where the edge is at 0.5.
    bs2_curve uneven = bs2_curve_from_ctrlpts(2, false, 0, 0, 3, points, nullptr, 1e-9, 6, knots);
    c->set_geometry(new PCURVE(pcurve(uneven, 1e-6, c->loop()->face()->geometry()->equation())));
    return c;
}

// The check answers 1 for a pcurve that does not follow its edge and 0 for one it leaves alone.
// The row with the edge 0.1 off its face appears twice because the older behaviour version accepts
// it.
TEST_F(StitchCoedgePair, ABadRemadePcurveIsMadeAgain) {
    struct row {
        const char* name;
        QOR::par_pos uv0;
        QOR::par_pos uv1;
        double reach;
        double lift;
        int version;
        int bad;
        // The pcurve out of step with its edge instead of from uv0 to uv1.
        bool uneven = false;
    };
    const row rows[] = {
        {"along its edge", {0, 0}, {1, 0}, 1.0, 0.0, bv::latest, 0},
        {"running against its edge", {1, 0}, {0, 0}, 1.0, 0.0, bv::latest, 1},
        {"short of the edge's end", {0, 0}, {0.5, 0}, 0.5, 0.0, bv::latest, 1},
        {"under an edge off its face", {0, 0}, {1, 0}, 1.0, 0.1, bv::latest, 1},
        {"under an edge off its face, older", {0, 0}, {1, 0}, 1.0, 0.1, bv::v2130000, 0},
        // Along the edge's path, but its points far from the edge's at
        // equal parameters: no edge tolerance could cover it.
        {"out of step with its edge", {0, 0}, {1, 0}, 1.0, 0.0, bv::latest, 1, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        COEDGE* c = r.uneven ? coedge_out_of_step_on_flat_spline()
                             : coedge_on_flat_spline(r.uv0, r.uv1, r.reach, r.lift);
        BODY* body = static_cast<BODY*>(c->loop()->face()->shell()->lump()->body());
        {
            api_bb_save frame;
            PCURVE* before = c->geometry();
            {
                // The version is scoped to this one call, so the repeated check below runs under
                // the version that was in force before.
                scoped_behaviour_version version(r.version);
                EXPECT_EQ(zm_check_remade_pcurve(c, 1e-3), r.bad);
            }
            // A good pcurve must stay the very same entity; a bad one must be gone from the
            // coedge, whether or not a new one took its place.
            EXPECT_EQ(c->geometry() != before, r.bad == 1);
            // Onto a face the edge lies on, a removed pcurve is fitted again.
            if (r.lift == 0.0) {
                ASSERT_NE(c->geometry(), nullptr);
                // The second check shows that the newly fitted pcurve passes the test its
                // predecessor failed. The rows with a lifted edge are left out, as no pcurve is
                // demanded there.
                EXPECT_EQ(zm_check_remade_pcurve(c, 1e-3), 0);
            }
            frame.roll_back();
        }
        delete_model(body);
    }
}

TEST_F(StitchCoedgePair, ASecondPcurveReachingPastItsEdgeIsCutBeforeItIsFittedOntoTheSurvivor) {
    // Two faces on one flat spline patch (u = x, v = y) meeting along
    // x = 0.5: the first edge runs up, the second down with a pcurve that
    // reaches 0.2 past both of its ends.
    auto* e1 = new EDGE(new VERTEX(new APOINT(0.5, 0, 0)), new VERTEX(new APOINT(0.5, 1, 0)),
                        new STRAIGHT({0.5, 0, 0}, {0, 1, 0}));
    auto* e2 = new EDGE(new VERTEX(new APOINT(0.5, 1, 0)), new VERTEX(new APOINT(0.5, 0, 0)),
                        new STRAIGHT({0.5, 1, 0}, {0, -1, 0}));
    COEDGE* c1 = lone_coedge_on(e1);
    COEDGE* c2 = lone_coedge_on(e2);
    auto* f2 = new FACE(new LOOP(c2), nullptr, new SPLINE(spline(make_bicubic_patch(0.0))));
    // The first face names the second as its next one, so the shell made from it holds both. Only
    // the second coedge is given a pcurve.
    auto* f1 = new FACE(new LOOP(c1), f2, new SPLINE(spline(make_bicubic_patch(0.0))));
    bs2_curve reach = bs2_curve_make_line({0.5, 1.2}, {0.5, -0.2}, 1e-9);
    // Here v = 1 - t, in step with the second edge, which covers t from 0 to 1. The pieces from
    // -0.2 to 0 and from 1 to 1.2 are the surplus.
    bs2_curve_reparam(reach, -0.2, 1.2);
    c2->set_geometry(new PCURVE(pcurve(reach, 1e-6, f2->geometry()->equation())));
    BODY* body = body_of_shell(new SHELL(f1));
    {
        api_bb_save frame;
        ASSERT_EQ(merge(c1, c2), 1);
        ASSERT_EQ(c2->sense(), REVERSED);
        ASSERT_NE(c2->geometry(), nullptr);
        const pcurve& remade = c2->geometry()->equation();
        // The second coedge now runs reversed on the first edge, whose range is 0 to 1, so its
        // pcurve covers -1 to 0, starting at v = 1 and ending at v = 0. With the surplus kept, the
        // range would be 1.4 long and the ends would miss the vertices.
        EXPECT_NEAR(remade.param_range().low(), -1.0, 1e-9);
        EXPECT_NEAR(remade.param_range().high(), 0.0, 1e-9);
        EXPECT_NEAR((remade.eval_position(-1.0) - QOR::par_pos(0.5, 1.0)).len(), 0.0, 1e-9);
        EXPECT_NEAR((remade.eval_position(0.0) - QOR::par_pos(0.5, 0.0)).len(), 0.0, 1e-9);
        frame.roll_back();
    }
    delete_model(body);
}

}  // namespace
