// The stitch driver: the tolerances of the schedule's passes, the pairwise
// stitch of bodies over their box index against a scan of every pair,
// bodies set aside as duplicates, the snap of a periodic edge's vertex, and
// whole stitches of exploded blocks through the aggregate's phases.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/stitch/pri_stch.hpp"
#include "heal/veviruza/stitch/pri_stch_impl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/stitch/stchutl2.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/heal_errors.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/construct/faces_from_geometry.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/tolerant_entities.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

// Healing is started before each test and terminated after it, so no healing state is carried from
// one test to the next. The assertion in SetUp is fatal: when initialization does not return 1 the
// test body is skipped, while TearDown still runs.
class StitchDriver : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

// -------- the schedule's tolerances --------

struct pass_call {
    // The pass number as the driver hands it over. It counts up through the first phase and stays
    // at the last first-phase number throughout the second.
    int pass;
    // The tolerance on entry to the pass, with the machine lift already in it.
    double tol;
    int phase1;
    // Read from the options at the moment of the call, since the driver changes the flag during
    // the run and puts it back before it returns.
    int use_box_tol;
    bool split_tol_set;
};

// Runs the schedule's passes with a pass that records its calls and sets
// done once the tolerance reaches close_at.
std::vector<pass_call> run_schedule(double min, double max, double close_at,
                                    ntq_stitch_results& results) {
    // The options stay local because the recording pass reads them by reference while the driver
    // runs. The results belong to the caller, who can look at the schedule's counters afterwards.
    ntq_stitch_options options;
    options.min_tol = min;
    options.max_tol = max;
    // The driver computes its next tolerance from these two counters, so they have to be at the
    // start of the first decade before the first pass.
    results.schedule_decade = 1;
    results.schedule_step = 0;
    std::vector<pass_call> calls;
    const auto pass = [&](int j, double* tol, double*, double*, int* done, int phase1) {
        calls.push_back({j, *tol, phase1, options.use_box_tol, get_zm_split_tol().is_set()});
        // A tolerance that reaches close_at stands for bodies that have closed. With close_at at
        // 1e300 this never happens, and the schedule runs until its own end.
        if (*tol >= close_at) {
            *done = 1;
        }
        // The recording pass never fails, so a run ends either through done or through the maximum
        // tolerance.
        return 1;
    };
    int done = 0;
    double lo = min;
    double hi = max;
    // lo goes in twice, by value as the starting minimum and by address so that the driver can
    // correct it. hi goes in by address only.
    EXPECT_EQ(zm_run_schedule_passes(&options, &results, &done, lo, &lo, &hi, pass), 1);
    EXPECT_EQ(options.use_box_tol, 1) << "the normal check flag is back";
    EXPECT_FALSE(get_zm_split_tol().is_set()) << "the split tolerance is back";
    return calls;
}

// Multiples of the minimum: 1, 1, then 2.5, 5, 7.5, 10 in each decade.
std::vector<double> rising(double min, int passes) {
    // The minimum is used twice before the multiples begin, so the multiple for f = 1 in the first
    // decade belongs to pass 3.
    std::vector<double> a = {min, min};
    // With min = 1e-5 the loop adds 2.5e-5, 5e-5, 7.5e-5 and 1e-4, then f goes back to 1 and
    // decade to 10, giving 2.5e-4 and 5e-4 as passes 7 and 8. After 22 passes five decades are
    // complete and the value is 1.0.
    for (int decade = 1, f = 1; static_cast<int>(a.size()) < passes; ++f) {
        if (f > 4) {
            f = 1;
            decade *= 10;
        }
        a.push_back(decade * min * f * 10.0 * 0.25);
    }
    // Trims the two leading minimums when fewer than two passes are asked for; otherwise the
    // length is already right.
    a.resize(static_cast<std::size_t>(passes));
    return a;
}

// One run of the schedule under a given behaviour version, with the base tolerances expected in
// each phase. The lift is held apart from them because it applies to every pass and is zero for
// the older versions.
struct schedule_case {
    const char* name;
    int version;
    double min;
    double max;
    // The tolerance at which the recording pass reports the bodies closed; 1e300 lies beyond every
    // pass and means never.
    double close_at;
    std::vector<double> phase1;  // tolerances before the machine lift
    std::vector<double> phase2;
    double lift;  // resmch, or 0 for older versions
};

// The first phase climbs in quarter-decade multiples until the maximum, and the second starts
// again from the minimum with a factor of 25 per pass: 1e-5, 2.5e-4, 6.25e-3, 0.15625, then
// 3.90625 cut to the maximum of 1.0. Closing in the first phase leaves the second one empty.
TEST_F(StitchDriver, ThePassesRiseThroughTheScheduleAndStopWhenTheBodiesClose) {
    const double r = QOR::get_resmch();
    // 22 passes lead from 1e-5 exactly to the default maximum of 1.0: two at the minimum and four
    // in each of five decades.
    std::vector<double> defaults = rising(1e-5, 22);
    const std::vector<schedule_case> cases = {
        {"defaults, never closed",
         bv::latest,
         1e-5,
         1.0,
         1e300,
         defaults,
         {1e-5, 2.5e-4, 6.25e-3, 0.15625, 1.0},
         r},
        {"closed at 3e-4: the eighth pass", bv::latest, 1e-5, 1.0, 3e-4, rising(1e-5, 8), {}, r},
        {"capped at the maximum",
         bv::latest,
         1e-5,
         3e-5,
         1e300,
         {1e-5, 1e-5, 2.5e-5, 3e-5},
         {1e-5, 3e-5},
         r},
        {"no cap below 2210000",
         bv::v2200300,
         1e-5,
         3e-5,
         1e300,
         {1e-5, 1e-5, 2.5e-5, 5e-5},
         {1e-5, 3e-5},
         0.0},
        {"no second phase below 2140000",
         bv::v2130000,
         1e-5,
         1e-4,
         1e300,
         {1e-5, 1e-5, 2.5e-5, 5e-5, 7.5e-5, 1e-4},
         {},
         0.0},
    };
    for (const schedule_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the behaviour version in force for this case only; the object's scope ends with the
        // loop body, so the next case starts from the usual version.
        const scoped_behaviour_version version(c.version);
        ntq_stitch_results results;
        const std::vector<pass_call> calls = run_schedule(c.min, c.max, c.close_at, results);
        // Fatal, because the loops below index calls by the expected lengths and would run past
        // its end if passes were missing.
        ASSERT_EQ(calls.size(), c.phase1.size() + c.phase2.size());
        for (std::size_t i = 0; i < c.phase1.size(); ++i) {
            // Pass 2 keeps pass 1's lifted tolerance and lifts it again.
            const double lift = i == 1 ? 2 * c.lift : c.lift;
            EXPECT_EQ(calls[i].pass, static_cast<int>(i) + 1);
            EXPECT_NEAR(calls[i].tol, c.phase1[i] + lift, 1e-15 * (1 + c.phase1[i])) << i;
            EXPECT_EQ(calls[i].phase1, 1);
            EXPECT_FALSE(calls[i].split_tol_set);
        }
        for (std::size_t i = 0; i < c.phase2.size(); ++i) {
            // Second-phase calls follow the first-phase ones directly in the record, hence the
            // offset by the length of phase1.
            const pass_call& call = calls[c.phase1.size() + i];
            EXPECT_EQ(call.pass, static_cast<int>(c.phase1.size())) << "the last first-phase pass";
            EXPECT_NEAR(call.tol, c.phase2[i] + c.lift, 1e-15 * (1 + c.phase2[i])) << i;
            EXPECT_EQ(call.phase1, 0);
            // The split tolerance is in force for the whole second phase and for none of the
            // first, which is how the two phases differ besides their step size.
            EXPECT_TRUE(call.split_tol_set);
            // Below 2210200 the last pass leaves the flag as it is.
            const bool last =
                i + 1 == c.phase2.size() && c.phase2.size() > 1 && c.version >= bv::v2210200;
            EXPECT_EQ(call.use_box_tol, last ? 0 : 1) << "the last pass checks the normals";
        }
    }
}

// Pass 8 is the second multiple of the second decade: 10 * 1e-5 * 2 * 2.5 = 5e-4, the first
// tolerance to reach 3e-4 after 2.5e-4 fell short. The counters must stay at step 2 and decade 10;
// a further pass would have moved them on.
TEST_F(StitchDriver, ThePassAfterTheEighthNeverRunsOnceTheBodiesCloseThere) {
    ntq_stitch_results results;
    const std::vector<pass_call> calls = run_schedule(1e-5, 1.0, 3e-4, results);
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_NEAR(calls.back().tol, 5e-4 + QOR::get_resmch(), 1e-18);
    EXPECT_EQ(results.schedule_step, 2);
    EXPECT_EQ(results.schedule_decade, 10);
}

// Multiples of zero stay zero and those of a negative minimum only fall, so neither would ever
// climb to the maximum. The driver therefore puts resabs in place of such a minimum and writes it
// back through the pointer, which is why lo is checked after the run.
TEST_F(StitchDriver, AMinimumOfZeroOrLessStartsAtResabsAndTerminates) {
    for (const double min : {0.0, -1.0}) {
        SCOPED_TRACE(min);
        ntq_stitch_results results;
        ntq_stitch_options options;
        options.min_tol = min;
        int count = 0;
        double first = -1.0;
        const auto pass = [&](int, double* tol, double*, double*, int*, int) {
            // Only the first call's tolerance is kept; the later ones are just counted.
            if (count++ == 0) {
                first = *tol;
            }
            // A backstop: a schedule that did not end by itself would get a failure at the 10000th
            // call, and the test would report it instead of hanging.
            return count < 10000 ? 1 : 0;
        };
        int done = 0;
        double lo = min;
        double hi = 1.0;
        results.schedule_decade = 1;
        EXPECT_EQ(zm_run_schedule_passes(&options, &results, &done, lo, &lo, &hi, pass), 1);
        EXPECT_DOUBLE_EQ(lo, QOR::get_resabs());
        EXPECT_NEAR(first, QOR::get_resabs() + QOR::get_resmch(), 1e-18);
        EXPECT_LT(count, 100);
    }
}

// From 1e-5 to 1.0 the first phase takes 22 passes, so call 23 opens the second phase and
// succeeds, and call 24 fails. By then the split tolerance is set, so the early exit has to clear
// it just as a normal end does.
TEST_F(StitchDriver, AFailedPassEndsTheScheduleWithFailureAndRestoresTheOverrides) {
    ntq_stitch_options options;
    ntq_stitch_results results;
    results.schedule_decade = 1;
    int calls = 0;
    const auto pass = [&](int, double*, double*, double*, int*, int phase1) {
        ++calls;
        return phase1 == 0 && calls > 23 ? 0 : 1;
    };
    int done = 0;
    double lo = 1e-5;
    double hi = 1.0;
    EXPECT_EQ(zm_run_schedule_passes(&options, &results, &done, lo, &lo, &hi, pass), 0);
    // The count shows that no pass is run after the failing one.
    EXPECT_EQ(calls, 24);
    EXPECT_FALSE(get_zm_split_tol().is_set());
    EXPECT_EQ(options.use_box_tol, 1);
}

// -------- the pairwise stitch of bodies --------

// A unit square sheet at (x, y) in the plane z = 0.
BODY* square_at(double x, double y, double side = 1.0) {
    // The corners run counterclockwise seen from above. The body is newly allocated, and whoever
    // calls this has to delete it.
    return body_of_shell(
        build_shell({{x, y, 0}, {x + side, y, 0}, {x + side, y + side, 0}, {x, y + side, 0}},
                    {{0, 1, 2, 3}}, false, SINGLE_SIDED, true));
}

// The pairwise stitch as the scan of every later body for each first body
// goes, without an index: the reference the indexed form must agree with.
void reference_pairwise(ENTITY_LIST& bodies, double tol, zm_two_body_stitch_fn stitch) {
    const double resabs = QOR::get_resabs();
    boxCache cache(tol);
    // The scan works on a plain copy of the list, from which merged bodies can be erased in the
    // middle while the order of the rest is kept.
    std::vector<BODY*> list;
    for (int i = 0; i < bodies.count(); ++i) {
        list.push_back(static_cast<BODY*>(bodies[i]));
    }
    ENTITY_LIST finished;
    while (!list.empty()) {
        BODY* a = list.front();
        // Taken once per round, so a body that grows by a merge is still compared with its old box
        // for the rest of that round. The next round computes the box afresh.
        const QOR::box box_a = zm_get_widened_entity_box(a, tol);
        bool merged = false;
        // No increment here: after a merge the next body slides into place j and must be looked at
        // there, so j only advances when nothing was erased.
        for (std::size_t j = 1; j < list.size();) {
            const QOR::box box_b = zm_get_widened_entity_box(list[j], tol);
            // A body with an empty box overlaps nothing and is never handed to the stitch.
            bool overlap = !box_a.empty() && !box_b.empty();
            for (int axis = 0; axis < 3 && overlap; ++axis) {
                // The boxes are already widened by the tolerance; resabs on top lets boxes that
                // just touch count as overlapping.
                overlap = box_a.range(axis).low() < box_b.range(axis).high() + resabs &&
                          box_a.range(axis).high() > box_b.range(axis).low() - resabs;
            }
            // The stitch used with this scan ignores its options and results, so null is passed
            // for both.
            if (overlap && stitch(a, list[j], tol, nullptr, cache, nullptr) == 1) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            } else {
                ++j;
            }
        }
        // A body is finished only after a whole round without a merge. One that merged stays in
        // front and is scanned against all the rest again, since its grown box may now reach
        // bodies passed over before. Each round removes at least one body from the list, so the
        // scan ends.
        if (!merged) {
            finished.add(a);
            list.erase(list.begin());
        }
    }
    // The caller's list now holds the survivors in the order they were finished; bodies merged
    // into another are gone from it.
    bodies = finished;
}

TEST_F(StitchDriver, ThePairwiseStitchMergesInTheOrderOfAScanOfEveryPair) {
    // Squares scattered over a field, some overlapping; a pair "stitches"
    // when a hash of the two bodies' first corners says so, and then the
    // second body's lumps move into the first, whose box grows.
    std::mt19937 random(7);
    // Sixty unit squares on a field of about 13 by 13 give both overlapping and distant pairs. The
    // generator is not seeded again, so each round has its own layout.
    std::uniform_real_distribution<double> place(0.0, 12.0);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<QOR::position> corners;
        for (int i = 0; i < 60; ++i) {
            corners.push_back({place(random), place(random), 0});
        }
        // Each entry is a pair of creation numbers, not pointers, because the two runs work on
        // separate sets of bodies that can only be compared by number.
        std::vector<std::pair<int, int>> log_indexed;
        std::vector<std::pair<int, int>> log_reference;
        // Builds one set of bodies from the shared corners. The vector keeps the creation order,
        // which is needed after the entity list has been reordered and shortened by the stitch.
        const auto make = [&](ENTITY_LIST& list) {
            std::vector<BODY*> made;
            for (const QOR::position& p : corners) {
                made.push_back(square_at(p.x(), p.y()));
                list.add(made.back());
            }
            return made;
        };
        // The returned stitch holds references to the vector and the log, so both must outlive it;
        // here they live until the end of the round.
        const auto stitch_with = [](std::vector<BODY*>& made,
                                    std::vector<std::pair<int, int>>& log) {
            return [&made, &log](BODY* a, BODY* b, double, ntq_stitch_options*, boxCache&,
                                 ntq_stitch_results*) {
                const auto index = [&](BODY* x) {
                    return static_cast<int>(std::find(made.begin(), made.end(), x) - made.begin());
                };
                const int ia = index(a);
                const int ib = index(b);
                log.push_back({ia, ib});
                // Since 31 leaves 1 and 17 leaves 2 when divided by 3, the sum is divisible by 3
                // just when both numbers leave the same remainder. Bodies 0 and 3 give 51 and
                // merge; 0 and 1 give 17 and do not. The answer depends on the creation numbers
                // alone, so both runs get the same one for the same pair.
                if ((ia * 31 + ib * 17) % 3 != 0) {
                    return 0;
                }
                zm_merge_body_into(a, b);
                return 1;
            };
        };
        ENTITY_LIST indexed;
        std::vector<BODY*> made_indexed = make(indexed);
        auto stitch_indexed = stitch_with(made_indexed, log_indexed);
        ntq_stitch_options options;
        ntq_stitch_results results;
        // The entry point that takes the stitch as an argument, so that the order of the calls can
        // be recorded without any real stitching.
        zm_stitch_overlapping_bodies_with(indexed, 0.01, &options, &results, stitch_indexed);

        ENTITY_LIST reference;
        std::vector<BODY*> made_reference = make(reference);
        auto stitch_reference = stitch_with(made_reference, log_reference);
        reference_pairwise(reference, 0.01, stitch_reference);

        EXPECT_EQ(log_indexed, log_reference) << "the same stitches, in the same order";
        // Fatal, because the loops below use one index for both lists.
        ASSERT_EQ(indexed.count(), reference.count());
        for (int i = 0; i < indexed.count(); ++i) {
            const auto at = [](std::vector<BODY*>& made, ENTITY* e) {
                return std::find(made.begin(), made.end(), e) - made.begin();
            };
            EXPECT_EQ(at(made_indexed, indexed[i]), at(made_reference, reference[i])) << i;
        }
        // 60 * 59 / 4 is 885, half of the 1770 possible pairs. The scan logs only pairs whose
        // boxes overlap, so a log near the full number would mean the box test no longer filters.
        EXPECT_LT(log_indexed.size(), 60u * 59u / 4u) << "far apart bodies are never compared";
        for (int i = 0; i < indexed.count(); ++i) {
            delete_model(indexed[i]);
            delete_model(reference[i]);
        }
    }
}

// Stitch attributes on every edge, as the aggregate gives its free edges.
void attach_stitch_attribs(ENTITY* body) {
    // The schedule is called directly in some tests, without the aggregate's phases that would
    // otherwise have put these attributes on the edges.
    ENTITY_LIST edges;
    get_edges(body, edges);
    for (int i = 0; i < edges.count(); ++i) {
        stitch_attrib(static_cast<EDGE*>(edges[i]));
    }
}

// -------- duplicates set aside --------

// A bicubic patch over the unit square, not symmetric, as a face: its
// control net in u reversed when asked, its inner points raised by lift.
BODY* patch_body(bool reverse_u, double lift = 0.0) {
    // The rim is flat at zero, so the patch is bounded by the unit square whatever its inner
    // points do. The four inner heights all differ, so a patch that was really mirrored could not
    // pass for the same surface.
    const double height[4][4] = {{0, 0, 0, 0}, {0, 0.3, 0.2, 0}, {0, 0.1, 0.05, 0}, {0, 0, 0, 0}};
    bs3_surface_array a;
    a.degree_u = 3;
    a.degree_v = 3;
    a.num_u = 4;
    a.num_v = 4;
    for (int i = 0; i < 4; ++i) {
        // The row sets both the height and the x position, so reversing it lists the same points
        // in the opposite order: the surface keeps its shape and only its u parameter runs
        // backwards.
        const int row = reverse_u ? 3 - i : i;
        for (int j = 0; j < 4; ++j) {
            // Only the inner points, whose height is above zero, are raised. Together they weigh
            // 9/16 at the middle of the patch, so a lift of 1e-4 raises the surface there by about
            // 5.6e-5.
            const double z = height[row][j];
            a.ctrlpts.push_back({row / 3.0, j / 3.0, z > 0.0 ? z + lift : 0.0});
        }
    }
    // Four zeros and four ones are the clamped knots of a single cubic span, which needs 4 + 3 + 1
    // = 8 knots for its four control points.
    a.knots_u = {0, 0, 0, 0, 1, 1, 1, 1};
    a.knots_v = a.knots_u;
    FACE* face = make_face_spline(spline(bs3_surface_from_ctrlpts(a)));
    return body_of_shell(new SHELL(face));
}

TEST_F(StitchDriver, FacesCountAsTheSameWithinTwentyFiveResabs) {
    const double x = 25.0 * QOR::get_resabs();
    struct row {
        const char* name;
        BODY* a;
        BODY* b;
        int same;
    };
    // All bodies are built here, before the first comparison, and each row deletes its own two at
    // the end of its turn.
    const std::vector<row> rows = {
        {"the same square", square_at(0, 0), square_at(0, 0), 1},
        {"a plane moved within itself: planes compare exactly", square_at(0, 0), square_at(1e-5, 0),
         0},
        {"another size", square_at(0, 0), square_at(0, 0, 1.0 + 1e-3), 0},
        {"a spline patch with u reversed", patch_body(false), patch_body(true), 1},
        {"its inner points raised by 1e-5", patch_body(false), patch_body(false, 1e-5), 1},
        {"its inner points raised by 1e-4", patch_body(false), patch_body(false, 1e-4), 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        FACE* fa = r.a->lump()->shell()->first_face();
        FACE* fb = r.b->lump()->shell()->first_face();
        EXPECT_EQ(zm_first_faces_coincide(fa, fb, x, get_face_box(fa)), r.same);
        // A missing second face has to count as different.
        EXPECT_EQ(zm_first_faces_coincide(fa, nullptr, x, get_face_box(fa)), 0);
        delete_model(r.a);
        delete_model(r.b);
    }
}

// The copies are grouped by the body they repeat, not by their place in the list: a3 comes last in
// the input but goes aside before b2. The square at (1, 0) shares a side with the first one and
// must still be kept, since touching is not repeating.
TEST_F(StitchDriver, DuplicateBodiesAreSetAsideInTheOrderFound) {
    ENTITY_LIST bodies;
    BODY* a = square_at(0, 0);
    BODY* b = square_at(5, 0);
    BODY* a2 = square_at(0, 0);
    BODY* c = square_at(1, 0);
    BODY* b2 = square_at(5, 0);
    BODY* a3 = square_at(0, 0);
    for (BODY* body : {a, b, a2, c, b2, a3}) {
        bodies.add(body);
    }
    ENTITY_LIST aside;
    zm_set_aside_duplicate_bodies(bodies, aside);
    ASSERT_EQ(bodies.count(), 3);
    EXPECT_EQ(bodies[0], a);
    EXPECT_EQ(bodies[1], b);
    EXPECT_EQ(bodies[2], c);
    ASSERT_EQ(aside.count(), 3);
    EXPECT_EQ(aside[0], a2) << "the first body's copies first";
    EXPECT_EQ(aside[1], a3);
    EXPECT_EQ(aside[2], b2);
    // Each of the six bodies is in exactly one of the two lists, so going through both deletes
    // each of them once.
    for (ENTITY_LIST* l : {&bodies, &aside}) {
        for (int i = 0; i < l->count(); ++i) {
            delete_model((*l)[i]);
        }
    }
}

// The copy's edges lie exactly on those of its counterpart, so nothing about their distance would
// keep the two from being paired. Only setting the copy aside before the passes does, and it
// returns at the end of the list, behind c, although it was added before it.
TEST_F(StitchDriver, ACopyOfABodyStaysOutOfThePassesAndComesBackLast) {
    BODY* a = square_at(0, 0);
    BODY* c = square_at(5, 0);
    BODY* copy = square_at(0, 0);
    ENTITY_LIST bodies;
    for (BODY* body : {a, copy, c}) {
        attach_stitch_attribs(body);
        bodies.add(body);
    }
    ntq_stitch_options options;
    ntq_stitch_results results;
    results.schedule_decade = 1;
    int done = 0;
    // Local copies, because the schedule takes the limits by address and may change them.
    double min = options.min_tol;
    double max = options.max_tol;
    ASSERT_EQ(ntq_stitch_tolerance_schedule(bodies, &options, &results, &done, min, &min, &max), 1);
    ASSERT_EQ(bodies.count(), 3) << "the copy was not stitched to its original";
    EXPECT_EQ(bodies[0], a);
    EXPECT_EQ(bodies[1], c);
    EXPECT_EQ(bodies[2], copy);
    ENTITY_LIST edges;
    get_edges(copy, edges);
    for (int i = 0; i < edges.count(); ++i) {
        // An edge of the copy that had become shared would show that a pass had worked on it.
        EXPECT_EQ(zm_is_edge_shared(static_cast<EDGE*>(edges[i])), 0);
    }
    for (int i = 0; i < bodies.count(); ++i) {
        delete_model(bodies[i]);
    }
}

// Both inputs have to raise the stitching error instead of starting a schedule: with an infinite
// maximum the rising tolerance never arrives, and a comparison with NaN is never true, so a loop
// waiting for the maximum would have no end.
TEST_F(StitchDriver, AnEmptyListOrAnEndlessScheduleFailsTheStitch) {
    const err_mess_type failed = veviruza_error_code(veviruza_error::STITCHING_FAILED);
    ENTITY_LIST none;
    ntq_stitch_options options;
    ntq_stitch_results results;
    EXPECT_EQ(error_trap([&] { ntq_stitch_bodies(none, &results, &options); }).error_number(),
              failed);

    for (const double max :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(max);
        BODY* body = make_two_squares_with_geometry(1e-4);
        attach_stitch_attribs(body);
        ENTITY_LIST bodies;
        bodies.add(body);
        options.max_tol = max;
        EXPECT_EQ(
            error_trap([&] { ntq_stitch_body_list(bodies, &results, &options); }).error_number(),
            failed);
        // The squares are close enough to be paired in the sixth pass of a schedule from 1e-5, so
        // an edge still unshared shows that the error came before that. The body still belongs to
        // the test, which deletes it.
        EXPECT_EQ(zm_is_edge_shared(coincident_edges(body, 1e-4).first), 0);
        delete_model(body);
    }
}

TEST_F(StitchDriver, AMinimumAboveTheMaximumIsExchangedForTheScheduleOnly) {
    // Two squares 1e-4 apart: run from 1e-5 upwards they pair at the pass
    // of 1e-4; a schedule that started from the maximum would pair them at
    // once at 1.0.
    BODY* body = make_two_squares_with_geometry(1e-4);
    attach_stitch_attribs(body);
    ENTITY_LIST bodies;
    bodies.add(body);
    ntq_stitch_options options;
    // The limits are given the wrong way round on purpose. They are read again after the stitch to
    // show that the exchange did not reach the caller's options.
    options.min_tol = 1.0;
    options.max_tol = 1e-5;
    ntq_stitch_results results;
    ASSERT_EQ(ntq_stitch_bodies(bodies, &results, &options), 1);
    EXPECT_EQ(options.min_tol, 1.0);
    EXPECT_EQ(options.max_tol, 1e-5);
    // The rising schedule gets to 1e-4 at its sixth pass, after 1e-5 twice, 2.5e-5, 5e-5 and
    // 7.5e-5. The margin of 1e-9 leaves room for the machine lift.
    EXPECT_NEAR(results.last_pass_tol, 1e-4, 1e-9);
    const coincident_pair pair = coincident_edges(body, 1e-4);
    EXPECT_EQ(zm_is_edge_shared(pair.first), 1);
    for (int i = 0; i < bodies.count(); ++i) {
        delete_model(bodies[i]);
    }
}

// -------- periodic edge vertices --------

// A disc of radius 1 about the z axis in the plane at height z, bounded by
// one closed circular edge whose vertex sits at the angle.
BODY* make_disc(double z = 0.0, double angle = 0.0) {
    // The radius vector serves both as the offset of the vertex from the centre and as the
    // circle's major axis, so the vertex sits where the circle's parameter is zero.
    const QOR::vector radius(std::cos(angle), std::sin(angle), 0.0);
    auto* v = new VERTEX(new APOINT(QOR::position(0, 0, z) + radius));
    auto* circle = new ELLIPSE(ellipse({0, 0, z}, {0, 0, 1}, radius, 1.0));
    // The same vertex at both ends makes the edge closed, and its range a full turn.
    auto* e = new EDGE(v, v, circle, FORWARD);
    auto* c = new COEDGE(e, FORWARD, nullptr, nullptr);
    // A loop of one coedge is its own next and previous.
    c->set_next(c);
    c->set_previous(c);
    auto* face = new FACE(new LOOP(c), nullptr, new PLANE({0, 0, 0}, {0, 0, 1}), FORWARD);
    return body_of_shell(new SHELL(face));
}

EDGE* the_closed_edge(BODY* disc) {
    ENTITY_LIST edges;
    get_edges(disc, edges);
    // A disc has a single edge, so the first entry is the one wanted; other bodies must not be
    // passed here.
    return static_cast<EDGE*>(edges[0]);
}

TEST_F(StitchDriver, APeriodicEdgeVertexMovesToTheOneForeignVertexOnItsCurve) {
    // The arc cosine of zero is a quarter turn in radians, the angle of the point (0, 1) on the
    // circle.
    const double quarter = std::acos(0.0);
    struct row {
        const char* name;
        std::vector<QOR::position> foreign;
        bool moves;
        // Another disc 5e-3 above, its vertex at this angle: the closed
        // edge the first one pairs with goes before any nearer corner.
        std::optional<double> other_disc = std::nullopt;
    };
    // In the last two rows the other disc's vertex is 5e-3 or more away and a square's corner only
    // 1e-4, yet the disc decides. With its vertex at angle 0 the first vertex is already in place
    // and stays; with it at a quarter turn the vertex goes to (0, 1) and not to the corner near
    // (-1, 0). That last square starts at x = -1.5001, so with a side of 0.5 its right corner is
    // the near one.
    const std::vector<row> rows = {
        {"one corner on the circle", {{0, 1, 0}}, true},
        {"one corner near the circle", {{0, 1.0 + 1e-4, 0}}, true},
        {"two corners as near", {{0, 1, 0}, {-1, 0, 0}}, false},
        {"one corner beyond the tolerance", {{0, 1.1, 0}}, false},
        {"a nearer corner, the other circle's vertex at its own", {{0, 1.0 + 1e-4, 0}}, false, 0.0},
        {"a nearer corner, the other circle's vertex a quarter round",
         {{-1.0 - 1e-4 - 0.5, 0, 0}},
         true,
         quarter},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* disc = make_disc();
        ENTITY_LIST bodies;
        bodies.add(disc);
        if (r.other_disc) {
            bodies.add(make_disc(5e-3, *r.other_disc));
        }
        for (const QOR::position& p : r.foreign) {
            // With a side of 0.5 only one corner of each square comes close to the circle. For the
            // one at (0, 1) the nearest other corner is (0.5, 1), about 0.118 outside the circle
            // and well beyond the tolerance of 0.01.
            bodies.add(square_at(p.x(), p.y(), 0.5));
        }
        EDGE* e = the_closed_edge(disc);
        zm_snap_periodic_edge_vertices(bodies, 0.01);
        const QOR::position at = e->start()->position();
        if (r.moves) {
            EXPECT_NEAR(at.x(), 0.0, 1e-12);
            // Exactly 1 even where the corner is at 1.0001: the vertex goes to the point of its
            // own circle, not to the corner, so it never leaves its curve.
            EXPECT_NEAR(at.y(), 1.0, 1e-12);
            // Moving the vertex has to move the edge's range with it. The range now starts at a
            // quarter turn and still covers a full one, 4 * quarter, so the edge stays closed.
            EXPECT_NEAR(e->param_range().start_pt(), quarter, 1e-12);
            EXPECT_NEAR(e->param_range().length(), 2 * 2 * quarter, 1e-12);
        } else {
            EXPECT_NEAR(at.x(), 1.0, 1e-12);
            EXPECT_NEAR(at.y(), 0.0, 1e-12);
        }
        for (int i = 0; i < bodies.count(); ++i) {
            delete_model(bodies[i]);
        }
    }
}

// -------- whole stitches --------

// The unit block's six faces, each with its own edges and vertices and
// moved out along its normal by d, so that neighbouring edges lie d * sqrt 2
// apart; `copies` such blocks two units apart along x, all in one shell.
BODY* exploded_block(double d, int copies = 1) {
    const std::vector<QOR::position> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Each face lists its corners counterclockwise seen from outside and pairs by index with its
    // outward normal below, so the two tables must be kept in the same order.
    const std::vector<polygon> faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                        {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    const std::vector<QOR::vector> normals = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0},
                                              {1, 0, 0},  {0, 1, 0}, {-1, 0, 0}};
    std::vector<QOR::position> moved;
    std::vector<polygon> own;
    for (int c = 0; c < copies; ++c) {
        const QOR::vector shift(3.0 * c, 0, 0);
        for (std::size_t f = 0; f < faces.size(); ++f) {
            polygon p;
            for (const int k : faces[f]) {
                // Corners are added anew for every face, so no two faces share a vertex: a block
                // starts with 24 vertices and 24 edges, against 8 and 12 once stitched.
                p.push_back(static_cast<int>(moved.size()));
                moved.push_back(corners[static_cast<std::size_t>(k)] + d * normals[f] + shift);
            }
            own.push_back(p);
        }
    }
    return body_of_shell(build_shell(moved, own, false, SINGLE_SIDED, true));
}

int count_of(ENTITY* e, void (*gather)(ENTITY*, ENTITY_LIST&)) {
    ENTITY_LIST list;
    gather(e, list);
    // The gathering function is a parameter so that one helper serves for faces, edges, vertices,
    // shells and lumps.
    return list.iteration_count();
}

// The offset is divided by the square root of 2 because two neighbouring faces move at right
// angles to each other, which leaves their edges exactly 3e-4 apart. Pass 7 at 2.5e-4 is too small
// for that and pass 8 at 5e-4 is enough.
TEST_F(StitchDriver, ABlockExplodedByGapsOf3e4ClosesAtTheEighthPass) {
    BODY* body = exploded_block(3e-4 / std::sqrt(2.0));
    ntq_anal_stitch_results analysis;
    zm_analyze_stitch(body, &analysis);
    EXPECT_NE(analysis.stitch_type, 0);
    // The phases go in this order: analysis, calculation, then the two calls that finish the
    // stitch. The aggregate's results are read right after the calculation, when the passes are
    // over.
    zm_calculate_stitch(body);
    ATTRIB_ZM_AGGR_STITCH* stitch = find_aggr_stitch(body);
    ASSERT_NE(stitch, nullptr);
    // A copy of the results, so the checks below do not depend on the attribute any more.
    const ntq_stitch_results r = stitch->get_stitch_results();
    EXPECT_EQ(stitch->unstitched(), 0);
    EXPECT_NEAR(r.last_pass_tol, 5e-4 + QOR::get_resmch(), 1e-15);
    EXPECT_EQ(r.schedule_step, 2) << "no pass after the eighth";
    EXPECT_EQ(r.schedule_decade, 10);
    EXPECT_EQ(r.closed_bodies, 1);
    EXPECT_EQ(r.open_bodies, 0);
    EXPECT_EQ(r.edges_in_open_chains, 0);

    zm_fix_stitch(body);
    zm_repair_stitch(body);
    EXPECT_EQ(count_of(body, get_faces), 6);
    EXPECT_EQ(count_of(body, get_edges), 12);
    EXPECT_EQ(count_of(body, get_vertices), 8);
    EXPECT_EQ(count_of(body, get_shells), 1);
    EXPECT_EQ(zm_is_body_closed(body), 1);
    // The gaps stay in the geometry: edges made tolerant over them leave a
    // valid solid.
    int tedges = 0;
    int tvertices = 0;
    // The limit of 1e-3 lies above the gaps of 3e-4, so all of them can be covered.
    ASSERT_TRUE(api_make_tolerant_edges_and_vertices(body, tedges, tvertices, 1e-3, 1).ok());
    geom_utl_test::expect_valid(body, "stitched block");
    delete_model(body);
}

// The blocks start in one shell, yet lie about 2 apart, twice the default maximum of 1.0, so no
// pass can join them. The gaps within a block are about 1.4e-5, which the third pass at 2.5e-5 is
// the first to cover.
TEST_F(StitchDriver, BlocksLyingApartComeBackAsOneClosedLumpEach) {
    for (const int copies : {2, 3}) {
        SCOPED_TRACE(copies);
        BODY* body = exploded_block(1e-5, copies);
        // Makes sure the blocks really start in a single shell, so that the separate lumps counted
        // below are the work of the stitch.
        ASSERT_EQ(count_of(body, get_shells), 1);
        zm_analyze_stitch(body, nullptr);
        zm_calculate_stitch(body);
        zm_fix_stitch(body);
        zm_repair_stitch(body);
        EXPECT_EQ(count_of(body, get_lumps), copies);
        EXPECT_EQ(count_of(body, get_shells), copies);
        for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
            ASSERT_NE(lump->shell(), nullptr);
            // Together with the counts per lump this rules out a lump that holds two blocks as two
            // shells.
            EXPECT_EQ(lump->shell()->next(), nullptr);
            EXPECT_EQ(count_of(lump, get_faces), 6);
            EXPECT_EQ(count_of(lump, get_edges), 12);
            EXPECT_EQ(count_of(lump, get_vertices), 8);
        }
        EXPECT_EQ(zm_is_body_closed(body), 1);
        delete_model(body);
    }
}

// Here the edges are shared from the start. The aggregate attribute must exist all the same and
// report nothing unstitched, and the calculation must leave the twelve edges and the single lump
// alone.
TEST_F(StitchDriver, AClosedBlockIsLeftAsItIs) {
    BODY* body = make_block_with_geometry();
    zm_analyze_stitch(body, nullptr);
    zm_calculate_stitch(body);
    ATTRIB_ZM_AGGR_STITCH* stitch = find_aggr_stitch(body);
    ASSERT_NE(stitch, nullptr);
    EXPECT_EQ(stitch->unstitched(), 0);
    EXPECT_EQ(count_of(body, get_edges), 12);
    EXPECT_EQ(count_of(body, get_lumps), 1);
    delete_model(body);
}

}  // namespace
