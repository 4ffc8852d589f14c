// The bridge to engine shapes orients faces alike whether it projects the
// pcurves (for the algorithms) or carries the stored ones over (for files),
// also where our normal and the engine's Su x Sv disagree on part of the
// surface.

#include <gtest/gtest.h>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include <cmath>
#include <numbers>

#include "platform/exchange/engine_measure.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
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

}  // namespace
