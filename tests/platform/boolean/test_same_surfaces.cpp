// Comparing surfaces with their senses.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/boolean/same_surfaces.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/torus.hpp"

namespace {

// Builds a handful of planes, cylinders, spheres and a torus, then runs same_surfaces over a table
// of pairs with a reversal flag for each side. Two surfaces count as the same only if they cover
// the same points within the tolerance and their normals agree once the flags are applied. Each
// pair is tried in both orders, since the answer must not depend on which surface comes first.
TEST(SameSurfaces, TableOfCases) {
    const plane xy({0, 0, 0}, {0, 0, 1});
    // The root moves by (5, -3, 0), which stays within z = 0, so the plane itself is unchanged.
    const plane xy_moved_root({5, -3, 0}, {0, 0, 1});
    const plane lifted({0, 0, 1e-3}, {0, 0, 1});
    // Both planes pass through the origin, so only the angle of about 1e-3 radians can tell them
    // apart.
    const plane tilted({0, 0, 0}, QOR::unit_vector(0, 1e-3, 1));
    const cone cylinder = cone::cylinder({0, 0, 0}, {0, 0, 1}, 2.0);
    // The same cylinder with its seam turned by a quarter.
    const cone turned({0, 0, 0}, {0, 0, 1}, {0, 2, 0}, 1.0, 0.0, 1.0);
    // The radii differ by 0.001, a thousand times the 1e-6 tolerance of its row.
    const cone wider = cone::cylinder({0, 0, 0}, {0, 0, 1}, 2.001);
    const sphere ball({1, 1, 1}, 3.0);
    const sphere same_ball({1, 1, 1}, 3.0);
    const torus ring({0, 0, 0}, {0, 0, 1}, 5.0, 1.0);
    const double resnor = 1e-10;
    // The rows refer to the surfaces instead of copying them, so the locals above must outlive the
    // table.
    struct row {
        const char* name;
        const surface& a;
        bool ra;
        const surface& b;
        bool rb;
        double tol;
        bool same;
    };
    const row rows[] = {
        {"equal planes, equal senses", xy, false, xy_moved_root, false, resnor, true},
        {"equal planes, opposite senses", xy, false, xy, true, resnor, false},
        {"equal planes, both reversed", xy, true, xy, true, resnor, true},
        {"planes 1e-3 apart", xy, false, lifted, false, 1e-6, false},
        {"planes at an angle", xy, false, tilted, false, 1e-6, false},
        {"cylinder against itself with a turned seam", cylinder, false, turned, false, 1e-9, true},
        {"cylinder against a wider one", cylinder, false, wider, false, 1e-6, false},
        {"cylinder against its reverse", cylinder, false, turned, true, 1e-9, false},
        {"equal spheres", ball, false, same_ball, false, 1e-9, true},
        {"plane against a cylinder", xy, false, cylinder, false, 1e-6, false},
        {"sphere against a torus", ball, false, ring, false, 1e-6, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(same_surfaces(r.a, r.ra, r.b, r.rb, r.tol), r.same);
        EXPECT_EQ(same_surfaces(r.b, r.rb, r.a, r.ra, r.tol), r.same) << "the test is symmetric";
    }
}

}  // namespace
