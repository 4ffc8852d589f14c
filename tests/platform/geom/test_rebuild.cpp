// Every value can be rebuilt exactly from the data it exposes, as a saver
// and a restorer of geometry will do: the rebuilt value compares equal and
// evaluates to the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geom_fixtures.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"

using namespace geom_test;
using QOR::par_pos;
using QOR::position;
using QOR::unit_vector;

namespace {

// Unit vectors come back from a file as three doubles.
unit_vector reread(const unit_vector& u) {
    // The components are taken as they stand. Normalising again could change a last bit, since the
    // length of a stored unit vector is rarely exactly 1, and the exact comparisons would then
    // fail.
    return unit_vector::from_normalised(u.x(), u.y(), u.z());
}

// Comparison is exact, with no tolerance. Normals are checked beside points because two surfaces
// can share their points and still face opposite ways.
void expect_same_points(const surface& a, const surface& b) {
    for (const par_pos uv : {par_pos(0.1, 0.2), par_pos(0.9, 0.4), par_pos(2.5, 0.7)}) {
        EXPECT_TRUE(a.eval_position(uv) == b.eval_position(uv)) << a.type_name();
        EXPECT_TRUE(a.eval_normal(uv) == b.eval_normal(uv)) << a.type_name();
    }
}

TEST(value_rebuild, analytic_surfaces_rebuild_bit_for_bit) {
    const unit_vector tilted(1, 2, 3);
    plane p({1, 2, 3}, tilted);
    // Negating before the data is read makes the rebuild carry the reversed state as well; here it
    // has to come through the normal and the v flag.
    p.negate();
    const plane p2(p.root_point(), reread(p.normal()), reread(p.u_direction()), p.reverse_v());
    EXPECT_TRUE(p2 == p);
    expect_same_points(p, p2);

    // The sine and cosine must satisfy s*s + c*c = 1: 0.09 + 0.91. No separate sense is passed to
    // the rebuilt cone, so its orientation has to be held in these arguments.
    cone c({0, 1, 0}, tilted, perpendicular_unit_vector(tilted) * 2.0, 0.7, -0.3, std::sqrt(0.91),
           1.5);
    c.negate();
    // The major axis is passed on directly because its length carries the radius, unlike the unit
    // direction beside it.
    const cone c2(c.root_point(), reread(c.direction()), c.major_axis(), c.radius_ratio(),
                  c.sine_angle(), c.cosine_angle(), c.u_param_scale());
    EXPECT_TRUE(c2 == c);
    expect_same_points(c, c2);

    sphere s({1, -1, 2}, -2.5, perpendicular_unit_vector(tilted), tilted);
    const sphere s2(s.centre(), s.radius(), reread(s.uv_origin_dir()), reread(s.pole_dir()));
    EXPECT_TRUE(s2 == s);
    expect_same_points(s, s2);

    // Both radii are negative and the minor one is larger in size, so the signs have to survive
    // the trip too.
    const torus t({0, 0, 1}, tilted, -0.5, -1.5, perpendicular_unit_vector(tilted));
    const torus t2(t.centre(), reread(t.normal()), t.major_radius(), t.minor_radius(),
                   reread(t.uv_origin_dir()));
    EXPECT_TRUE(t2 == t);
    expect_same_points(t, t2);
}

TEST(value_rebuild, curves_rebuild_bit_for_bit) {
    straight l({1, 2, 3}, unit_vector(1, -1, 2), 2.5);
    l.limit({-1.0, 4.0});
    straight l2(l.root_point(), reread(l.direction()), l.param_scale());
    // The limits are not a constructor argument and must be restored separately.
    l2.limit(l.param_range());
    EXPECT_TRUE(l2 == l);

    const ellipse e({0, 1, 0}, unit_vector(1, 1, 0), {0, 0, 3}, 0.25);
    const ellipse e2(e.centre(), reread(e.normal()), e.major_axis(), e.radius_ratio());
    EXPECT_TRUE(e2 == e);
    EXPECT_TRUE(e2.eval_position(1.234) == e.eval_position(1.234));

    const plane support1;
    const sphere support2;
    intcurve ic(cubic_curve(), 1e-4, &support1, &support2);
    ic.negate();
    // A restorer reads the kind, the spline's arrays, the fit, the supports
    // and the sense.
    ASSERT_EQ(ic.subtype(), int_cur_kind::int_int);
    bs3_curve bs = bs3_curve_from_array(bs3_curve_to_array(ic.cur()));
    // Dereferencing both supports relies on the subtype check above, which stops the test if the
    // curve is of another kind.
    const intcurve ic2(QOR_NEW int_int_cur(bs, ic.fitol(), *ic.surf1(), *ic.surf2()),
                       ic.reversed());
    EXPECT_TRUE(ic2 == ic);
    EXPECT_TRUE(ic2.eval_position(-0.3) == ic.eval_position(-0.3));
}

TEST(value_rebuild, splines_and_pcurves_rebuild_bit_for_bit) {
    spline s(QOR_NEW approx_spl_sur(bicubic_patch(5), 1e-4));
    s.negate();
    const bs3_surface_array a = bs3_surface_to_array(s.sur());
    spline s2(QOR_NEW approx_spl_sur(bs3_surface_from_ctrlpts(a), s.get_spl_sur()->fitol()));
    // This constructor is given no sense, so a reversed original is matched by negating the
    // rebuilt spline.
    if (s.reversed()) {
        s2.negate();
    }
    EXPECT_TRUE(s2 == s);
    expect_same_points(s, s2);

    pcurve p(bs2_curve_make_line({0.1, 0.2}, {0.8, 0.9}, 0.0), 1e-5, s);
    p.negate();
    p.shift({1.0, 0.0});
    pcurve p2(bs2_curve_from_array(bs2_curve_to_array(p.cur())), p.fitol(), *p.surf());
    // Offset and sense are stored apart from the 2D spline, so rebuilding the spline alone would
    // lose the negation and the shift by one in u.
    p2.set_offset(p.offset());
    p2.set_reversed_flag(p.reversed());
    EXPECT_TRUE(p2 == p);
    // The parameter is negative because negating a pcurve also negates its parameter: -0.5 here
    // reads the underlying curve at 0.5.
    EXPECT_TRUE(p2.eval_position(-0.5) == p.eval_position(-0.5));
}

}  // namespace
