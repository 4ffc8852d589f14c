// The range over which a surface of a kind we do not have is approximated
// holds the whole face, also where the file gives the face's edges by their
// 3-D curves alone and the face runs across the end of the surface's period.

#include <gtest/gtest.h>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <string>

#include "platform/exchange/engine_measure.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/exchange/engine_fixtures.hpp"
#include "tests/support/temp_path.hpp"

namespace {

using namespace exchange_test;

// The patch u in [-0.5, 0.5], v in [0, 2] of the cylinder of radius 1 made
// as a surface of revolution (a kind we approximate), its four edges without
// pcurves: its bottom and top arcs cross u = 0, where the surface's
// parameters start again.
std::string revolved_patch_without_pcurves(const std::string& name) {
    Handle(Geom_SurfaceOfRevolution) s = new Geom_SurfaceOfRevolution(
        new Geom_Line(gp_Pnt(1, 0, 0), gp_Dir(0, 0, 1)), gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)));
    const auto corner = [](double u, double z) {
        return BRepBuilderAPI_MakeVertex(gp_Pnt(std::cos(u), std::sin(u), z)).Vertex();
    };
    const TopoDS_Vertex v[4] = {corner(-0.5, 0), corner(0.5, 0), corner(0.5, 2), corner(-0.5, 2)};
    const auto arc = [](double z, const TopoDS_Vertex& a, const TopoDS_Vertex& b) {
        return BRepBuilderAPI_MakeEdge(
                   new Geom_Circle(gp_Ax2(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)), 1.0), a, b, -0.5, 0.5)
            .Edge();
    };
    const auto side = [](const TopoDS_Vertex& a, const TopoDS_Vertex& b) {
        return BRepBuilderAPI_MakeEdge(a, b).Edge();
    };
    BRep_Builder builder;
    TopoDS_Wire w;
    builder.MakeWire(w);
    builder.Add(w, arc(0, v[0], v[1]));
    builder.Add(w, side(v[1], v[2]));
    builder.Add(w, arc(2, v[3], v[2]).Reversed());
    builder.Add(w, side(v[3], v[0]));
    TopoDS_Face face;
    builder.MakeFace(face, s, Precision::Confusion());
    builder.Add(face, w);
    const std::string path = test_support::temp_path(name);
    BRepTools::Write(face, path.c_str());
    return path;
}

TEST(ReadRanges, AFaceAcrossThePeriodsStartGetsEveryPcurveAndItsArea) {
    read_result r(revolved_patch_without_pcurves("revolved_patch.brep"));
    ASSERT_EQ(r.bodies.count(), 1);
    for (const std::string& line : r.report.skipped) {
        EXPECT_EQ(line.find("could not be projected"), std::string::npos) << line;
    }
    ENTITY_LIST coedges;
    get_coedges(r.bodies[0], coedges);
    ASSERT_EQ(coedges.count(), 4);
    for (int i = 0; i < coedges.count(); ++i) {
        EXPECT_NE(static_cast<COEDGE*>(coedges[i])->geometry(), nullptr) << "coedge " << i;
    }
    EXPECT_NEAR(measure_with_engine(r.bodies, {.engine_check = false}).area, 2.0, 1e-6);
}

}  // namespace
