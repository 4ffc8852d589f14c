// Signed areas and volumes against closed forms.

#include <gtest/gtest.h>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "platform/base/options.hpp"
#include "platform/construct/body_conversion.hpp"
#include "platform/construct/mass_properties.hpp"
#include "platform/exchange/engine_measure.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/area_properties.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/intersect/model_holder.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/support/temp_path.hpp"

namespace {

constexpr double pi = std::numbers::pi;

using intersect_test::model;

// The one body read from an engine shape written as a BREP file; null
// unless the file gives exactly one.
BODY* read_engine_shape(const TopoDS_Shape& shape, const std::string& name) {
    const std::string path = test_support::temp_path(name + ".brep");
    BRepTools::Write(shape, path.c_str());
    ENTITY_LIST bodies = read_bodies(path);
    std::remove(path.c_str());
    return bodies.count() == 1 ? static_cast<BODY*>(bodies[0]) : nullptr;
}

double volume_of(BODY* body) {
    TRV_MASSPROP props;
    props.set_data(body);
    props.set_accuracy(0.1);
    EXPECT_TRUE(props.compute_volume().ok());
    return props.get_volume();
}

double area_of(ENTITY* e) {
    TRV_MASSPROP props;
    props.set_data(e);
    EXPECT_TRUE(props.compute_area().ok());
    return props.get_area();
}

TEST(MassProperties, BlockVolumeAndAreaAndTheirSignsInsideOut) {
    model block(kernel_test::make_block_with_geometry(1.0, 2.0, 3.0));
    EXPECT_NEAR(volume_of(block.body), 6.0, 1e-9);
    EXPECT_NEAR(area_of(block.body), 22.0, 1e-9);
    ASSERT_TRUE(api_reverse_body(block.body).ok());
    EXPECT_NEAR(volume_of(block.body), -6.0, 1e-9);
    double v = 0.0;
    ASSERT_TRUE(api_body_mass_pr(block.body, {0.5, 1, 1.5}, {0, 0, 1}, 2, 0.1, v).ok());
    EXPECT_NEAR(v, -6.0, 1e-9);
}

TEST(MassProperties, FaceAreaIsSignedAndApiEntAreaKeepsTheSign) {
    model block(kernel_test::make_block_with_geometry(1.0, 2.0, 3.0));
    FACE* f = block.body->lump()->shell()->first_face();
    const double a = ent_area_prop(f, 0.001);
    EXPECT_GT(a, 0.0);
    f->set_sense(reversed(f->sense()));
    EXPECT_NEAR(ent_area_prop(f, 0.001), -a, 1e-9);
    double b = 0.0;
    ASSERT_TRUE(api_ent_area(f, 0.01, b).ok());
    EXPECT_NEAR(b, -a, 1e-9);
}

TEST(MassProperties, HealerSpecialFailsInsideOutWith8AndOpenWith10) {
    model block(kernel_test::make_block_with_geometry());
    ASSERT_TRUE(api_reverse_body(block.body).ok());
    context_option_saver<int> special(get_healer_special(), 1);
    TRV_MASSPROP props;
    props.set_data(block.body);
    props.set_accuracy(0.1);
    const outcome inside_out = props.compute_volume();
    EXPECT_EQ(inside_out.error_number(), massprop_error_code(massprop_error::INSIDE_OUT));

    // The shell without its first face is open.
    model open(kernel_test::make_block_with_geometry());
    SHELL* shell = open.body->lump()->shell();
    FACE* first = shell->face();
    shell->set_face(first->next());
    props.set_data(open.body);
    EXPECT_EQ(props.compute_volume().error_number(),
              massprop_error_code(massprop_error::OPEN_SHELL));
    shell->set_face(first);
}

TEST(MassProperties, CylinderAndSphereAgainstClosedForms) {
    const double r = 2.0;
    const double h = 3.0;
    model cylinder(read_engine_shape(BRepPrimAPI_MakeCylinder(r, h).Shape(), "cylinder"));
    ASSERT_NE(cylinder.body, nullptr);
    EXPECT_NEAR(volume_of(cylinder.body), pi * r * r * h, 1e-6);
    EXPECT_NEAR(area_of(cylinder.body), 2 * pi * r * h + 2 * pi * r * r, 1e-6);
    model sphere(read_engine_shape(BRepPrimAPI_MakeSphere(r).Shape(), "sphere"));
    ASSERT_NE(sphere.body, nullptr);
    EXPECT_NEAR(volume_of(sphere.body), 4.0 / 3.0 * pi * r * r * r, 1e-6);
    ASSERT_TRUE(api_reverse_body(cylinder.body).ok());
    EXPECT_NEAR(volume_of(cylinder.body), -pi * r * r * h, 1e-6);
}

// A pcurve lies in whichever period its maker chose: a quarter cylinder
// whose straight side lies a whole period away from the arcs it meets still
// bounds the same face, measured as the algorithms see it and as a file
// would hold it.
TEST(MassProperties, APcurveAWholePeriodAwayBoundsTheSameFace) {
    const double r = 2.0;
    const double h = 3.0;
    model quarter(
        read_engine_shape(BRepPrimAPI_MakeCylinder(r, h, pi / 2).Shape(), "quarter_cylinder"));
    ASSERT_NE(quarter.body, nullptr);
    const double area = pi * r * h / 2 + 2 * (pi * r * r / 4) + 2 * r * h;
    ENTITY_LIST faces;
    get_faces(quarter.body, faces);
    FACE* side = nullptr;
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (SUR_is_cylinder(&f->geometry()->equation())) {
            side = f;
        }
    }
    ASSERT_NE(side, nullptr);
    const surface& s = side->geometry()->equation();
    COEDGE* straight = side->loop()->start();
    while (straight->edge()->geometry()->equation().type() != 1) {
        straight = straight->next();
    }
    pcurve moved = straight->geometry()->equation();
    moved.shift(s.periodic_u() ? QOR::par_vec(s.param_period_u(), 0.0)
                               : QOR::par_vec(0.0, s.param_period_v()));
    straight->set_geometry(new PCURVE(moved));
    EXPECT_NEAR(std::abs(area_of(side)), pi * r * h / 2, 1e-6);
    ENTITY_LIST bodies;
    bodies.add(quarter.body);
    EXPECT_NEAR(measure_with_engine(bodies, {.engine_check = false}).area, area, 1e-6);
}

TopoDS_Solid solid_of(const TopoDS_Shell& shell) {
    BRep_Builder builder;
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    return solid;
}

// The engine's cylinder with its side bounded by its two circles alone, as
// a file may give it: no seam, each circle a loop of its own.
TopoDS_Shape seamless_cylinder(double r, double h) {
    const TopoDS_Shape made = BRepPrimAPI_MakeCylinder(r, h).Shape();
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    for (TopExp_Explorer faces(made, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& f = TopoDS::Face(faces.Current());
        TopLoc_Location location;
        const Handle(Geom_Surface)& s = BRep_Tool::Surface(f, location);
        if (!s->IsUPeriodic()) {
            builder.Add(shell, f);
            continue;
        }
        TopoDS_Face side;
        builder.MakeFace(side, s, location, BRep_Tool::Tolerance(f));
        for (TopExp_Explorer edges(f.Oriented(TopAbs_FORWARD), TopAbs_EDGE); edges.More();
             edges.Next()) {
            const TopoDS_Edge& e = TopoDS::Edge(edges.Current());
            if (BRep_Tool::IsClosed(e, f)) {
                continue;
            }
            TopoDS_Wire circle;
            builder.MakeWire(circle);
            builder.Add(circle, e);
            builder.Add(side, circle);
        }
        builder.Add(shell, side.Oriented(f.Orientation()));
    }
    return solid_of(shell);
}

// The side of a cylinder between its two circles, without a seam, is the
// whole side: to our own measures and to the engine's, whose integrals over
// a face's boundary need a seam there.
TEST(MassProperties, ACylinderSideWithoutASeamMeasuresWhole) {
    const double r = 2.0;
    const double h = 3.0;
    model cylinder(read_engine_shape(seamless_cylinder(r, h), "seamless_cylinder"));
    ASSERT_NE(cylinder.body, nullptr);
    ENTITY_LIST faces;
    get_faces(cylinder.body, faces);
    FACE* side = nullptr;
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        side = SUR_is_cylinder(&f->geometry()->equation()) ? f : side;
    }
    ASSERT_NE(side, nullptr);
    ASSERT_NE(side->loop()->next(), nullptr) << "two loops, one circle each";
    EXPECT_NEAR(std::abs(area_of(side)), 2 * pi * r * h, 1e-6);
    EXPECT_NEAR(volume_of(cylinder.body), pi * r * r * h, 1e-6);
    ENTITY_LIST bodies;
    bodies.add(cylinder.body);
    const engine_measure m = measure_with_engine(bodies, {.engine_check = false});
    EXPECT_NEAR(m.area, 2 * pi * r * h + 2 * pi * r * r, 1e-6);
    EXPECT_NEAR(m.volume, pi * r * r * h, 1e-6);
}

// The triangle (0,0,0), (1,0.5,0), (0,1,0) as a bilinear spline whose
// u = 1 side is one point, bounded as a file without degenerate edges
// gives it: three edges, the loop stepping along the collapsed side from
// v = 0 to v = 1 without an edge there; or with a degenerate edge there.
TopoDS_Face collapsed_side_triangle(bool pole_edge) {
    // Read at run time: with constant bounds the compiler's bounds check
    // misfires inside the engine's two-dimensional array.
    volatile int two = 2;
    TColgp_Array2OfPnt poles(1, two, 1, two);
    poles(1, 1) = gp_Pnt(0, 0, 0);
    poles(1, 2) = gp_Pnt(0, 1, 0);
    poles(2, 1) = gp_Pnt(1, 0.5, 0);
    poles(2, 2) = gp_Pnt(1, 0.5, 0);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0.0;
    knots(2) = 1.0;
    TColStd_Array1OfInteger mults(1, 2);
    mults.Init(2);
    Handle(Geom_BSplineSurface) s =
        new Geom_BSplineSurface(poles, knots, knots, mults, mults, 1, 1);
    const TopoDS_Vertex origin = BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 0));
    const TopoDS_Vertex tip = BRepBuilderAPI_MakeVertex(gp_Pnt(1, 0.5, 0));
    const TopoDS_Vertex top = BRepBuilderAPI_MakeVertex(gp_Pnt(0, 1, 0));
    const auto along = [&](gp_Pnt2d from, gp_Pnt2d to, const TopoDS_Vertex& a,
                           const TopoDS_Vertex& b) {
        Handle(Geom2d_Line) line = new Geom2d_Line(from, gp_Dir2d(gp_Vec2d(from, to)));
        return BRepBuilderAPI_MakeEdge(line, s, a, b, 0.0, from.Distance(to)).Edge();
    };
    BRep_Builder builder;
    TopoDS_Wire loop;
    builder.MakeWire(loop);
    builder.Add(loop, along({0, 0}, {1, 0}, origin, tip));
    if (pole_edge) {
        TopoDS_Edge pole = along({1, 0}, {1, 1}, tip, tip);
        builder.Degenerated(pole, true);
        builder.Add(loop, pole);
    }
    builder.Add(loop, along({1, 1}, {0, 1}, tip, top));
    builder.Add(loop, along({0, 1}, {0, 0}, top, origin));
    TopoDS_Face face;
    builder.MakeFace(face, s, Precision::Confusion());
    builder.Add(face, loop);
    BRepLib::BuildCurves3d(face);
    return face;
}

// A loop that steps over a pole line without an edge there bounds the whole
// face, to our measures and to the engine's, whose integrals need an edge
// there.
BODY* read_collapsed_side_triangle(bool pole_edge) {
    return read_engine_shape(
        collapsed_side_triangle(pole_edge),
        std::string("collapsed_side_triangle_") + (pole_edge ? "pole" : "none"));
}

TEST(MassProperties, ALoopOverAPoleLineWithoutAnEdgeMeasuresWhole) {
    model triangle(read_collapsed_side_triangle(false));
    ASSERT_NE(triangle.body, nullptr);
    ENTITY_LIST faces;
    get_faces(triangle.body, faces);
    ASSERT_EQ(faces.count(), 1);
    ENTITY_LIST edges;
    get_edges(triangle.body, edges);
    ASSERT_EQ(edges.count(), 3) << "no edge along the collapsed side";
    EXPECT_NEAR(std::abs(area_of(faces[0])), 0.5, 1e-6);
    ENTITY_LIST bodies;
    bodies.add(triangle.body);
    EXPECT_NEAR(measure_with_engine(bodies, {.engine_check = false}).area, 0.5, 1e-6);
}

// A pole edge without a pcurve of its own gets the straight one from where
// the loop comes into the pole to where it leaves it, also on a face turned
// against its surface, whose engine wires run backwards.
TEST(MassProperties, APoleWithoutAPcurveJoinsItsNeighboursEitherWayRound) {
    model triangle(read_collapsed_side_triangle(true));
    ASSERT_NE(triangle.body, nullptr);
    FACE* face = triangle.body->lump()->shell()->first_face();
    COEDGE* pole = nullptr;
    for (COEDGE* c = face->loop()->start(); pole == nullptr;) {
        pole = c->edge()->geometry() == nullptr ? c : nullptr;
        c = c->next();
        if (c == nullptr || c == face->loop()->start()) {
            break;
        }
    }
    ASSERT_NE(pole, nullptr) << "the degenerate edge is read";
    pole->set_geometry(nullptr);
    EXPECT_NEAR(area_of(face), 0.5, 1e-6);
    face->set_sense(reversed(face->sense()));
    EXPECT_NEAR(area_of(face), -0.5, 1e-6);
}

// A face bounded by one circle of its surface alone, as a file may give a
// sphere's cap or a cone's tip: no seam, no pole edge, the circle's pcurve
// the line at `across` from u = 0 going round the period in `going` (+1 or
// -1), the face on its left.
TopoDS_Face wound_loop_face(const Handle(Geom_Surface) & s, double across, double going) {
    Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(0.0, across), gp_Dir2d(going, 0.0));
    const TopoDS_Edge circle = BRepBuilderAPI_MakeEdge(line, s, 0.0, 2 * pi).Edge();
    BRep_Builder builder;
    TopoDS_Wire loop;
    builder.MakeWire(loop);
    builder.Add(loop, circle);
    TopoDS_Face face;
    builder.MakeFace(face, s, Precision::Confusion());
    builder.Add(face, loop);
    BRepLib::BuildCurves3d(face);
    return face;
}

// The face closed into a solid by the flat disc on its circle.
TopoDS_Shape closed_by_disc(const TopoDS_Face& face) {
    TopExp_Explorer circle(face, TopAbs_EDGE);
    const TopoDS_Wire back = BRepBuilderAPI_MakeWire(TopoDS::Edge(circle.Current().Reversed()));
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    builder.Add(shell, face);
    builder.Add(shell, BRepBuilderAPI_MakeFace(back, true).Face());
    return solid_of(shell);
}

// A lone loop round a period bounds the cap on its left up to the pole or
// apex there, to our measures and to the engine's, whose integrals need a
// seam and a pole edge there; the same cap given turned over measures the
// same. With the face's sense flipped alone the loop bounds the cap on its
// new left, where there is one (a sphere's other cap); else (a cone's side
// away from its apex is open) the cap on its right, and it runs against
// its face.
TEST(MassProperties, ALoneLoopRoundAPeriodBoundsACapUpToItsPole) {
    const double r = 2.0;
    const double a = pi / 6;  // the circle's latitude on the sphere, the cone's half angle
    const Handle(Geom_Surface) sphere = new Geom_SphericalSurface(gp_Ax3(), r);
    const Handle(Geom_Surface) cone = new Geom_ConicalSurface(gp_Ax3(), a, r);
    const double slant = r / std::sin(a);  // from the cone's circle of radius r to its apex
    const double north = 2 * pi * r * r * (1 - std::sin(a));
    const double south = 2 * pi * r * r * (1 + std::sin(a));
    const struct {
        const char* name;
        Handle(Geom_Surface) surface;
        double across;
        double going;
        double area;
        double flipped_area;
        double volume;
    } cases[] = {
        {"sphere_north_cap", sphere, a, 1.0, north, south,
         pi * r * r * r * (2 - 3 * std::sin(a) + std::pow(std::sin(a), 3)) / 3},
        {"sphere_south_cap", sphere, a, -1.0, south, north,
         pi * r * r * r * (2 + 3 * std::sin(a) - std::pow(std::sin(a), 3)) / 3},
        {"cone_tip", cone, 0.0, -1.0, pi * r * slant, -pi * r * slant,
         pi * r * r * slant * std::cos(a) / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TopoDS_Face face = wound_loop_face(c.surface, c.across, c.going);
        model cap(read_engine_shape(face, c.name));
        ASSERT_NE(cap.body, nullptr);
        FACE* f = cap.body->lump()->shell()->first_face();
        ASSERT_EQ(f->loop()->next(), nullptr) << "one loop";
        ENTITY_LIST edges;
        get_edges(cap.body, edges);
        ASSERT_EQ(edges.count(), 1) << "the circle alone: no seam, no pole edge";
        EXPECT_NEAR(area_of(f), c.area, 1e-6);
        ENTITY_LIST bodies;
        bodies.add(cap.body);
        EXPECT_NEAR(measure_with_engine(bodies, {.engine_check = false}).area, c.area, 1e-6);
        model turned(read_engine_shape(face.Reversed(), std::string(c.name) + "_turned"));
        ASSERT_NE(turned.body, nullptr);
        EXPECT_NEAR(area_of(turned.body->lump()->shell()->first_face()), c.area, 1e-6);
        f->set_sense(reversed(f->sense()));
        EXPECT_NEAR(area_of(f), c.flipped_area, 1e-6);

        model solid(read_engine_shape(closed_by_disc(face), std::string(c.name) + "_solid"));
        ASSERT_NE(solid.body, nullptr);
        EXPECT_NEAR(volume_of(solid.body), c.volume, 1e-6 * c.volume);
        ENTITY_LIST solids;
        solids.add(solid.body);
        EXPECT_NEAR(measure_with_engine(solids, {.engine_check = false}).volume, c.volume,
                    1e-6 * c.volume);
        ASSERT_TRUE(api_reverse_body(solid.body).ok());
        EXPECT_NEAR(volume_of(solid.body), -c.volume, 1e-6 * c.volume);
    }
}

// The shape copied with every pcurve on its periodic faces a period back
// in u, as a file may place them.
TopoDS_Shape a_period_back(const TopoDS_Shape& shape) {
    const TopoDS_Shape copy = BRepBuilderAPI_Copy(shape).Shape();
    const gp_Vec2d back(-2 * pi, 0.0);
    const auto moved = [&](const TopoDS_Edge& e, const TopoDS_Face& f) {
        double first = 0.0;
        double last = 0.0;
        const Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(e, f, first, last);
        return Handle(Geom2d_Curve)::DownCast(c->Translated(back));
    };
    BRep_Builder builder;
    for (TopExp_Explorer faces(copy, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face f = TopoDS::Face(faces.Current().Oriented(TopAbs_FORWARD));
        if (!BRep_Tool::Surface(f)->IsUPeriodic()) {
            continue;
        }
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(f, TopAbs_EDGE, edges);
        for (Standard_Integer i = 1; i <= edges.Extent(); ++i) {
            const TopoDS_Edge e = TopoDS::Edge(edges(i).Oriented(TopAbs_FORWARD));
            double first = 0.0;
            double last = 0.0;
            BRep_Tool::Range(e, f, first, last);
            const double tol = BRep_Tool::Tolerance(e);
            if (BRep_Tool::IsClosed(e, f)) {
                builder.UpdateEdge(e, moved(e, f), moved(TopoDS::Edge(e.Reversed()), f), f, tol);
            } else {
                builder.UpdateEdge(e, moved(e, f), f, tol);
            }
            builder.Range(e, f, first, last);
        }
    }
    return copy;
}

// Where a face's pcurves lie a period away it encloses the same volume:
// the engine's adaptive integration, which our volumes ask for, misses
// there by a ten-thousandth of a sphere cap's.
TEST(MassProperties, AFaceAPeriodAwayEnclosesTheSameVolume) {
    const double r = 2.0;
    const double a = pi / 6;
    model cap(read_engine_shape(a_period_back(BRepPrimAPI_MakeSphere(r, a, pi / 2).Shape()),
                                "cap_a_period_back"));
    ASSERT_NE(cap.body, nullptr);
    const double volume = pi * r * r * r * (2 - 3 * std::sin(a) + std::pow(std::sin(a), 3)) / 3;
    EXPECT_NEAR(volume_of(cap.body), volume, 1e-6 * volume);
}

TEST(MassProperties, BadInputFailsCleanly) {
    TRV_MASSPROP props;
    EXPECT_FALSE(props.compute_volume().ok());
    EXPECT_FALSE(props.compute_area().ok());
    model block(kernel_test::make_block_with_geometry());
    props.set_data(block.body);
    props.set_accuracy(0.0);
    EXPECT_EQ(props.compute_volume().error_number(),
              massprop_error_code(massprop_error::BAD_ACCURACY));
}

}  // namespace
