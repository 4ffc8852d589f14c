// The bridge to engine shapes orients faces alike whether it projects the
// pcurves (for the algorithms) or carries the stored ones over (for files),
// also where our normal and the engine's Su x Sv disagree on part of the
// surface.

#include <gtest/gtest.h>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "platform/exchange/engine_measure.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/exchange/engine_fixtures.hpp"

namespace {

using namespace exchange_test;

TEST(SharedBridge, AgreesWithTheWriterOnAnAppleTorusPatch) {
    read_result r(apple_torus_face_file("bridge_apple.brep"));
    ASSERT_EQ(r.bodies.count(), 1);
    intersect_internal::shape_bridge bridge;
    GProp_GProps props;
    BRepGProp::SurfaceProperties(bridge.shape_of(r.bodies[0]), props);
    const double area =
        std::numbers::pi * 10.0 * (9.0 * 0.4 + 10.0 * (std::sin(4.4) - std::sin(4.0)));
    EXPECT_NEAR(props.Mass(), area, 1e-6 * area);
    EXPECT_NEAR(measure_with_engine(r.bodies).area, area, 1e-6 * area);
}

// What the algorithms get: the models' own pcurves where they lie on their
// edges, so that curved faces, seams and poles come out sound, and the
// projection only for a pcurve moved off its edge.
TEST(SharedBridge, AlgorithmsGetASoundShapeFromTheFittingPcurves) {
    const double pi = std::numbers::pi;
    const struct {
        const char* name;
        std::function<std::string()> make;
        double area;
    } cases[] = {
        {"box", [] { return box_file("fitting_box.brep"); }, 2200.0},
        {"sphere", [] { return sphere_file("fitting_sphere.brep"); }, 4 * pi * 25.0},
        {"late arc", [] { return late_arc_face_file("fitting_arc.brep"); }, 2 * pi},
        {"cylinder side", [] { return reordered_cylinder_side_file("fitting_cyl.brep"); }, 4 * pi},
        {"patch over the period's start",
         [] { return straddling_cylinder_patch_file("fitting_patch.brep"); }, 2.0},
    };
    for (const auto& c : cases) {
        read_result r(c.make());
        for (const bool moved : {false, true}) {
            if (moved) {
                // One pcurve a quarter of the face's size off its edge.
                ENTITY_LIST coedges;
                get_coedges(r.bodies[0], coedges);
                auto* first = static_cast<COEDGE*>(coedges[0]);
                ASSERT_NE(first->geometry(), nullptr) << c.name;
                pcurve& value = first->geometry()->equation_for_update();
                value.set_offset(value.offset() + QOR::par_vec(0.0, 0.25));
            }
            intersect_internal::shape_bridge bridge;
            const TopoDS_Shape shape = bridge.shape_of(r.bodies[0]);
            EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid()) << c.name << (moved ? " moved" : "");
            GProp_GProps props;
            BRepGProp::SurfaceProperties(shape, props);
            EXPECT_NEAR(props.Mass(), c.area, 1e-6 * c.area) << c.name << (moved ? " moved" : "");
        }
    }
}

}  // namespace
