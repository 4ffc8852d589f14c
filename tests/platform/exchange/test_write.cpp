// Writing bodies back and measuring them with the engine's own checker and
// mass properties, which judge our conversion independently.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

#include "platform/base/options.hpp"
#include "platform/exchange/engine_measure.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/exchange/model_summary.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/exchange/engine_fixtures.hpp"
#include "tests/support/temp_path.hpp"

namespace {

using namespace exchange_test;

struct measure_case {
    const char* name;
    std::function<std::string()> make;
    double area;
    double volume;
    // The engine's checker finds fault with a shell of unjoined faces.
    int faults = 0;
};

class EngineMeasure : public testing::TestWithParam<measure_case> {};

TEST_P(EngineMeasure, AgreesWithTheShapeAndIsValid) {
    read_result r(GetParam().make());
    const engine_measure m = measure_with_engine(r.bodies);
    EXPECT_NEAR(m.area, GetParam().area, 1e-6 * GetParam().area);
    EXPECT_NEAR(m.volume, GetParam().volume, 1e-6 * GetParam().area);
    EXPECT_EQ(m.valid, GetParam().faults == 0);
    EXPECT_EQ(m.faults, GetParam().faults);
}

TEST_P(EngineMeasure, WriteAndReadBackKeepsCountsAndMeasures) {
    read_result r(GetParam().make());
    const model_summary before = summarize_bodies(r.bodies);
    for (const char* ext : {".step", ".brep", ".vzm", ".igs"}) {
        const std::string path =
            test_support::temp_path(std::string("back_") + GetParam().name + ext);
        write_bodies(r.bodies, path);
        read_result again(path);
        const model_summary after = summarize_bodies(again.bodies);
        EXPECT_EQ(after.faces, before.faces) << ext;
        EXPECT_EQ(after.edges, before.edges) << ext;
        EXPECT_EQ(after.vertices, before.vertices) << ext;
        EXPECT_EQ(after.free_edges, before.free_edges) << ext;
        EXPECT_EQ(after.solids, before.solids) << ext;
        const engine_measure m = measure_with_engine(again.bodies);
        EXPECT_NEAR(m.area, GetParam().area, 1e-6 * GetParam().area) << ext;
        EXPECT_NEAR(m.volume, GetParam().volume, 1e-6 * GetParam().area) << ext;
    }
}

constexpr double pi = std::numbers::pi;

INSTANTIATE_TEST_SUITE_P(
    Exchange, EngineMeasure,
    testing::Values(
        measure_case{"box", [] { return box_file("measure_box.brep"); }, 2200.0, 6000.0},
        measure_case{"box_step", [] { return box_file("measure_box.step"); }, 2200.0, 6000.0},
        measure_case{"sphere", [] { return sphere_file("measure_sphere.brep"); }, 4 * pi * 25.0,
                     4.0 / 3.0 * pi * 125.0},
        measure_case{"loose_faces", [] { return loose_box_faces_file("measure_loose.brep"); },
                     2200.0, 0.0, 1},
        // A periodic pcurve approximated from a range past its first period.
        measure_case{"late_arc", [] { return late_arc_face_file("measure_arc.brep"); }, 2 * pi,
                     0.0},
        // Our normal and the engine's Su x Sv disagree on part of the torus.
        measure_case{"apple_torus", [] { return apple_torus_face_file("measure_apple.brep"); },
                     pi * 10.0 * (9.0 * 0.4 + 10.0 * (std::sin(4.4) - std::sin(4.0))), 0.0},
        measure_case{"unranged_pcurve",
                     [] { return unranged_pcurve_face_file("measure_unranged.brep"); }, 100.0,
                     0.0}),
    [](const testing::TestParamInfo<measure_case>& c) { return std::string(c.param.name); });

// Loose faces travel as one shell of unjoined faces: read as given, every
// format gives them back as the one sheet body they were. The engine's shape
// processing, asked for, splits the shell of a STEP file into its connected
// pieces, one face each.
TEST(Write, LooseFacesComeBackOneBodyUnlessTheEnginesProcessingSplitsTheirShell) {
    read_result r(loose_box_faces_file("loose_group.brep"));
    ASSERT_EQ(r.bodies.count(), 1);
    const struct {
        const char* ext;
        int as_given;
        int bodies;
    } cases[] = {{".brep", 1, 1}, {".step", 1, 1}, {".step", 0, 6}, {".vzm", 1, 1}};
    for (const auto& c : cases) {
        const std::string path = test_support::temp_path(std::string("loose_group") + c.ext);
        write_bodies(r.bodies, path);
        const option_saver reading(*find_option("exchange_read_as_given"), c.as_given);
        read_result again(path);
        EXPECT_EQ(again.bodies.count(), c.bodies) << c.ext << " as given " << c.as_given;
        EXPECT_EQ(summarize_bodies(again.bodies).faces, 6) << c.ext << " as given " << c.as_given;
    }
}

// A file keeps the pcurves the model holds, even one that is off its edge
// (which the checker is there to find), rather than a fresh projection.
TEST(Write, FilesKeepTheStoredPcurves) {
    read_result r(box_file("stored_pcurves.brep"));
    FACE* face = static_cast<BODY*>(r.bodies[0])->lump()->shell()->first_face();
    COEDGE* moved = face->loop()->start();
    ASSERT_NE(moved->geometry(), nullptr);
    pcurve& value = moved->geometry()->equation_for_update();
    value.set_offset(value.offset() + QOR::par_vec(0.25, 0.0));
    const double t = bs2_curve_range(value.cur()).mid_pt();
    const QOR::par_pos expected = value.eval_position(t);
    const QOR::position edge_mid = edge_mid_pos(moved->edge());
    const std::string path = test_support::temp_path("stored_pcurves_back.brep");
    write_bodies(r.bodies, path);
    read_result again(path);
    FACE* back = static_cast<BODY*>(again.bodies[0])->lump()->shell()->first_face();
    COEDGE* c = back->loop()->start();
    while ((edge_mid_pos(c->edge()) - edge_mid).len() > 1e-9) {
        c = c->next();
        ASSERT_NE(c, back->loop()->start()) << "the edge is in the face written back";
    }
    ASSERT_NE(c->geometry(), nullptr);
    const QOR::par_pos written = c->geometry()->equation().eval_position(t);
    EXPECT_NEAR(written.u(), expected.u(), 1e-9);
    EXPECT_NEAR(written.v(), expected.v(), 1e-9);
}

// An internal edge bounds nothing: it is read as a slit, out along the edge
// and back in the same loop, and a BREP round trip keeps it. (STEP has no
// form for it: its writer drops the slit.)
TEST(Write, InternalEdgesBecomeSlitsThatBoundNothing) {
    read_result r(internal_edge_face_file("slit.brep"));
    const model_summary before = summarize_bodies(r.bodies);
    EXPECT_EQ(before.edges, 6);
    EXPECT_EQ(before.free_edges, 5);
    EXPECT_NEAR(measure_with_engine(r.bodies).area, 100.0, 1e-9);
    EXPECT_EQ(chained_coedges(r.bodies[0]), 7);
    const std::string path = test_support::temp_path("slit_back.brep");
    write_bodies(r.bodies, path);
    read_result again(path);
    const model_summary after = summarize_bodies(again.bodies);
    EXPECT_EQ(after.edges, before.edges);
    EXPECT_EQ(after.vertices, before.vertices);
    EXPECT_NEAR(measure_with_engine(again.bodies).area, 100.0, 1e-9);
}

}  // namespace
