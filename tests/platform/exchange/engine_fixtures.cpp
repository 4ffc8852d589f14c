/*
 * Builds small Open CASCADE shapes, most of them with one unusual trait in their topology,
 * parameters or pcurves, and saves each to a temporary file whose path is returned for a reader to
 * open. The shape fixtures all end in one writer, which picks the format from the file name's
 * extension. Many are put together with BRep_Builder, which stores what it is given without
 * checking it, so the odd trait is not refused or repaired during construction. The last functions
 * serve the reading side: they load a file into bodies with a report, check how coedges chain, and
 * delete the bodies when the result goes out of scope.
 */
#include "tests/platform/exchange/engine_fixtures.hpp"

#include <gtest/gtest.h>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Precision.hxx>
#include <STEPControl_Writer.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2d.hxx>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/support/temp_path.hpp"

namespace exchange_test {

namespace {

std::string write(const TopoDS_Shape& shape, const std::string& name) {
    const std::string path = test_support::temp_path(name);
    // Only the exact extension .brep selects Open CASCADE's own format; every other name,
    // including one ending in .BREP, is written as STEP.
    if (std::filesystem::path(name).extension() == ".brep") {
        BRepTools::Write(shape, path.c_str());
    } else {
        STEPControl_Writer writer;
        writer.Transfer(shape, STEPControl_AsIs);
        writer.Write(path.c_str());
    }
    return path;
}

TopoDS_Shape box() {
    return BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape();
}

TopoDS_Vertex vertex_at(double x, double y) {
    return BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, 0.0)).Vertex();
}

// Taking vertices rather than points lets adjoining edges share the same vertex, so they are
// connected by topology and not merely by position.
TopoDS_Edge line_edge(const TopoDS_Vertex& a, const TopoDS_Vertex& b) {
    return BRepBuilderAPI_MakeEdge(a, b).Edge();
}

// A face on the xy plane bounded by one wire of the edges as given.
TopoDS_Face planar_face(const std::vector<TopoDS_Edge>& edges) {
    // The builder neither sorts the edges nor tests that they close, so callers must pass them in
    // ring order and suitably oriented. No pcurves are added here.
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (const TopoDS_Edge& e : edges) {
        builder.Add(wire, e);
    }
    TopoDS_Face face;
    builder.MakeFace(face, new Geom_Plane(gp::XOY()), Precision::Confusion());
    builder.Add(face, wire);
    return face;
}

// The 10 x 10 square on the xy plane; `bottom` is its edge along x.
TopoDS_Face square_face(TopoDS_Edge& bottom) {
    const TopoDS_Vertex corners[4] = {vertex_at(0, 0), vertex_at(10, 0), vertex_at(10, 10),
                                      vertex_at(0, 10)};
    // The caller's handle and the edge in the wire refer to the same underlying edge, so a pcurve
    // later attached through `bottom` also reaches the face.
    bottom = line_edge(corners[0], corners[1]);
    return planar_face({bottom, line_edge(corners[1], corners[2]),
                        line_edge(corners[2], corners[3]), line_edge(corners[3], corners[0])});
}

}  // namespace

std::string box_file(const std::string& name) {
    return write(box(), name);
}

std::string sphere_file(const std::string& name) {
    return write(BRepPrimAPI_MakeSphere(5.0).Shape(), name);
}

std::string loose_box_faces_file(const std::string& name) {
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (TopExp_Explorer it(box(), TopAbs_FACE); it.More(); it.Next()) {
        // Neighbouring box faces share edges and vertices. Copying each face separately gives it a
        // boundary of its own, leaving six unconnected faces.
        builder.Add(all, BRepBuilderAPI_Copy(it.Current()).Shape());
    }
    return write(all, name);
}

std::string two_boxes_sharing_a_face_file(const std::string& name) {
    // The second solid is the first one's shell again: every face is shared.
    const TopoDS_Shape b = box();
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    builder.Add(all, b);
    TopoDS_Solid again;
    builder.MakeSolid(again);
    for (TopExp_Explorer it(b, TopAbs_SHELL); it.More(); it.Next()) {
        builder.Add(again, it.Current());
    }
    builder.Add(all, again);
    return write(all, name);
}

std::string lone_edge_and_vertex_file(const std::string& name) {
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    builder.Add(all, BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Shape());
    builder.Add(all, BRepBuilderAPI_MakeVertex(gp_Pnt(5, 5, 5)).Shape());
    return write(all, name);
}

std::string tolerant_box_file(const std::string& name, double tolerance) {
    const TopoDS_Shape b = box();
    BRep_Builder builder;
    // Only the first edge found is changed. Its vertices get the same value because a vertex's
    // tolerance may not be smaller than that of an edge meeting there. These updates only ever
    // raise a tolerance, so a value below the present one has no effect.
    TopExp_Explorer edge(b, TopAbs_EDGE);
    builder.UpdateEdge(TopoDS::Edge(edge.Current()), tolerance);
    for (TopExp_Explorer v(edge.Current(), TopAbs_VERTEX); v.More(); v.Next()) {
        builder.UpdateVertex(TopoDS::Vertex(v.Current()), tolerance);
    }
    return write(b, name);
}

std::string late_arc_face_file(const std::string& name) {
    constexpr double pi = std::numbers::pi;
    BRep_Builder builder;
    const TopoDS_Vertex right = vertex_at(2.0, 0.0);
    const TopoDS_Vertex left = vertex_at(-2.0, 0.0);
    TopoDS_Edge arc;
    builder.MakeEdge(arc, new Geom_Circle(gp::XOY(), 2.0), Precision::Confusion());
    builder.Add(arc, right.Oriented(TopAbs_FORWARD));
    builder.Add(arc, left.Oriented(TopAbs_REVERSED));
    // The arc lies one whole turn past the circle's first period: 2 pi gives (2, 0) and 3 pi gives
    // (-2, 0), matching the forward and reversed vertices. It is the upper half circle, and the
    // line from left to right closes it.
    builder.Range(arc, 2 * pi, 3 * pi);
    TopoDS_Face face = planar_face({arc, line_edge(left, right)});
    // The pcurve is stored against the face's surface, so it can be added only once the face
    // exists. It gets the same late range as the space curve, which keeps the two in step.
    builder.UpdateEdge(arc, new Geom2d_Circle(gp_Ax2d(), 2.0), face, Precision::Confusion());
    builder.Range(arc, face, 2 * pi, 3 * pi);
    return write(face, name);
}

std::string apple_torus_face_file(const std::string& name) {
    // The minor radius 10 exceeds the major radius 9, so the torus crosses itself on its axis. The
    // distance from the axis is 9 + 10 cos v, about 2.5 at v = 4.0 and 5.9 at v = 4.4, so the
    // patch stays clear of the crossing.
    return write(BRepBuilderAPI_MakeFace(new Geom_ToroidalSurface(gp_Ax3(), 9.0, 10.0), 0.0,
                                         std::numbers::pi, 4.0, 4.4, Precision::Confusion())
                     .Face(),
                 name);
}

std::string straddling_cylinder_patch_file(const std::string& name) {
    // The angle runs from -0.5 to 0.5, so the patch lies across the cylinder's seam at angle zero
    // and starts outside the usual range of 0 to 2 pi.
    return write(BRepBuilderAPI_MakeFace(new Geom_CylindricalSurface(gp_Ax3(), 1.0), -0.5, 0.5, 0.0,
                                         2.0, Precision::Confusion())
                     .Face(),
                 name);
}

std::string internal_edge_face_file(const std::string& name) {
    const TopoDS_Vertex corners[4] = {vertex_at(0, 0), vertex_at(10, 0), vertex_at(10, 10),
                                      vertex_at(0, 10)};
    // The right side is split at (10, 5) so that the slit can share a vertex with the boundary.
    // The slit runs inward to (6, 5) and is marked internal, meaning that the face lies on both
    // sides of it.
    const TopoDS_Vertex middle = vertex_at(10, 5);
    const TopoDS_Edge slit = line_edge(middle, vertex_at(6, 5));
    return write(
        planar_face({line_edge(corners[0], corners[1]), line_edge(corners[1], middle),
                     TopoDS::Edge(slit.Oriented(TopAbs_INTERNAL)), line_edge(middle, corners[2]),
                     line_edge(corners[2], corners[3]), line_edge(corners[3], corners[0])}),
        name);
}

std::string unranged_pcurve_face_file(const std::string& name) {
    TopoDS_Edge bottom;
    const TopoDS_Face face = square_face(bottom);
    TColgp_Array1OfPnt2d poles(1, 2);
    poles(1) = gp_Pnt2d(0, 0);
    poles(2) = gp_Pnt2d(10, 0);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0.0;
    knots(2) = 1.0;
    TColStd_Array1OfInteger mults(1, 2);
    // A curve of degree 1 with two poles needs multiplicities that add up to 2 + 1 + 1 = 4, hence
    // two at each end.
    mults.Init(2);
    BRep_Builder builder;
    builder.UpdateEdge(bottom, new Geom2d_BSplineCurve(poles, knots, mults, 1), face,
                       Precision::Confusion());
    // The line edge runs from 0 to 10 but its pcurve only from 0 to 1, so the middle is at 5 on
    // one and 0.5 on the other. Passing the face limits this range to the pcurve, and the two
    // flags are cleared to record that the parameters differ.
    builder.Range(bottom, face, 0.0, 1.0);
    builder.SameRange(bottom, false);
    builder.SameParameter(bottom, false);
    return write(face, name);
}

std::string reordered_cylinder_side_file(const std::string& name) {
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(1.0, 2.0).Shape();
    TopoDS_Face side;
    for (TopExp_Explorer f(cylinder, TopAbs_FACE); f.More() && side.IsNull(); f.Next()) {
        if (BRep_Tool::Surface(TopoDS::Face(f.Current()))->IsUPeriodic()) {
            side = TopoDS::Face(f.Current());
        }
    }
    std::vector<TopoDS_Edge> circles;
    std::vector<TopoDS_Edge> seam_uses;
    // Exploring the face as forward gives edge directions relative to its surface. The seam turns
    // up twice, once in each direction, so the loop collects two circles and two seam uses.
    for (TopExp_Explorer e(side.Oriented(TopAbs_FORWARD), TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        (BRep_Tool::IsClosed(edge, side) ? seam_uses : circles).push_back(edge);
    }
    // The names are relative to the first circle: `bottom` is its vertex, `up` is the seam use
    // that leaves it and `down` the one that returns to it. The flag makes FirstVertex respect
    // each edge's orientation.
    const TopoDS_Vertex bottom = TopExp::FirstVertex(circles[0], true);
    const bool first_leaves_bottom = TopExp::FirstVertex(seam_uses[0], true).IsSame(bottom);
    const TopoDS_Edge& up = first_leaves_bottom ? seam_uses[0] : seam_uses[1];
    const TopoDS_Edge& down = first_leaves_bottom ? seam_uses[1] : seam_uses[0];
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    // The natural ring would be first circle, up, second circle, down. With the seam uses swapped,
    // no edge starts where the one before it ends, although the set of edges is unchanged.
    for (const TopoDS_Edge& e : {circles[0], down, circles[1], up}) {
        builder.Add(wire, e);
    }
    // The empty copy keeps the same surface but has no wires, so the pcurves already stored on the
    // edges still apply to it.
    TopoDS_Face reordered = TopoDS::Face(side.Oriented(TopAbs_FORWARD).EmptyCopied());
    builder.Add(reordered, wire);
    return write(reordered, name);
}

TopoDS_Face cylinder_side() {
    TopoDS_Face side;
    for (TopExp_Explorer f(BRepPrimAPI_MakeCylinder(1.0, 2.0).Shape(), TopAbs_FACE);
         f.More() && side.IsNull(); f.Next()) {
        // The caps are planes, so only the side face has a surface periodic in u.
        if (BRep_Tool::Surface(TopoDS::Face(f.Current()))->IsUPeriodic()) {
            side = TopoDS::Face(f.Current());
        }
    }
    return side;
}

std::string pcurveless_cylinder_side_file(const std::string& name, bool reversed) {
    TopoDS_Face side = cylinder_side();
    BRep_Builder builder;
    for (TopExp_Explorer e(side, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        // Passing a null curve removes the pcurve for this face. A seam edge carries two of them,
        // one for each side of the seam, and so needs the overload that takes a pair.
        if (BRep_Tool::IsClosed(edge, side)) {
            builder.UpdateEdge(edge, Handle(Geom2d_Curve)(), Handle(Geom2d_Curve)(), side,
                               Precision::Confusion());
        } else {
            builder.UpdateEdge(edge, Handle(Geom2d_Curve)(), side, Precision::Confusion());
        }
    }
    return write(reversed ? side.Reversed() : side, name);
}

std::string pcurveless_slanted_cylinder_patch_file(const std::string& name, double slope) {
    // The cut lies in the plane z = slope * x, and its lowest point is at -slope when the slope is
    // not negative. The base sits one unit below that: a slope of 2 puts the base at -3 and the
    // cut between -2 and 2, leaving straight sides of length 5 and 1.
    const double bottom = -slope - 1.0;
    const double pi = std::numbers::pi;
    // A plane of this slope cuts the unit cylinder in an ellipse with half-axes hypot(1, slope)
    // and 1. Parameter 0 falls on cut_start and pi on cut_end, on the same half of the cylinder as
    // the base arc.
    const Handle(Geom_Ellipse) cut =
        new Geom_Ellipse(gp_Ax2(gp::Origin(), gp_Dir(-slope, 0.0, 1.0), gp_Dir(1.0, 0.0, slope)),
                         std::hypot(1.0, slope), 1.0);
    const Handle(Geom_Circle) base =
        new Geom_Circle(gp_Ax2(gp_Pnt(0.0, 0.0, bottom), gp::DZ(), gp::DX()), 1.0);
    const gp_Pnt base_start(1.0, 0.0, bottom);
    const gp_Pnt base_end(-1.0, 0.0, bottom);
    const gp_Pnt cut_start(1.0, 0.0, slope);
    const gp_Pnt cut_end(-1.0, 0.0, -slope);
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(base, 0.0, pi).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(base_end, cut_end).Edge());
    // The cut is built from cut_start to cut_end but the ring passes it the other way, so it is
    // reversed. Each edge has to touch the wire built so far, and MakeWire joins ends that
    // coincide.
    wire.Add(TopoDS::Edge(BRepBuilderAPI_MakeEdge(cut, 0.0, pi).Edge().Reversed()));
    wire.Add(BRepBuilderAPI_MakeEdge(cut_start, base_start).Edge());
    TopoDS_Face patch;
    BRep_Builder builder;
    builder.MakeFace(patch, new Geom_CylindricalSurface(gp::XOY(), 1.0), Precision::Confusion());
    builder.Add(patch, wire.Wire());
    return write(patch, name);
}

std::string unnumbered_pole_cylinder_file(const std::string& name) {
    const TopoDS_Face side = cylinder_side();
    TopoDS_Edge circle;
    for (TopExp_Explorer e(side, TopAbs_EDGE); e.More() && circle.IsNull(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        // A circle is wanted rather than the seam, because it has just one pcurve to replace.
        if (!BRep_Tool::IsClosed(edge, side)) {
            circle = edge;
        }
    }
    double first = 0.0;
    double last = 0.0;
    BRep_Tool::Range(circle, first, last);
    TColgp_Array1OfPnt2d poles(1, 2);
    poles(1) = gp_Pnt2d(0.0, 0.0);
    // The knots span the edge's own range and the multiplicities are regular, so the pole's u
    // coordinate, which is not a number, is the only odd value in this pcurve.
    poles(2) = gp_Pnt2d(std::nan(""), 0.0);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = first;
    knots(2) = last;
    TColStd_Array1OfInteger mults(1, 2);
    mults.Init(2);
    BRep_Builder builder;
    builder.UpdateEdge(circle, new Geom2d_BSplineCurve(poles, knots, mults, 1), side,
                       Precision::Confusion());
    return write(side, name);
}

std::string close_knots_face_file(const std::string& name) {
    TopoDS_Edge bottom;
    const TopoDS_Face face = square_face(bottom);
    TColgp_Array1OfPnt2d poles(1, 4);
    poles(1) = gp_Pnt2d(0.0, 0.0);
    poles(2) = gp_Pnt2d(1e-11, 0.0);
    poles(3) = gp_Pnt2d(5.0, 0.0);
    poles(4) = gp_Pnt2d(10.0, 0.0);
    TColStd_Array1OfReal knots(1, 3);
    knots(1) = 0.0;
    // The first knot span is just 1e-11 long, far below Precision::Confusion. The poles keep x
    // very close to the parameter from 0 to 10, so the pcurve still follows the edge. The
    // multiplicities 3 + 1 + 3 = 7 suit four poles of degree 2.
    knots(2) = 1e-11;
    knots(3) = 10.0;
    TColStd_Array1OfInteger mults(1, 3);
    mults(1) = 3;
    mults(2) = 1;
    mults(3) = 3;
    BRep_Builder builder;
    builder.UpdateEdge(bottom, new Geom2d_BSplineCurve(poles, knots, mults, 2), face,
                       Precision::Confusion());
    return write(face, name);
}

std::string flipped_face_box_step_file(const std::string& name) {
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    bool first = true;
    for (TopExp_Explorer f(box(), TopAbs_FACE); f.More(); f.Next()) {
        // Reversing just the first face makes it disagree with its five neighbours in the shell
        // about which side is outside.
        builder.Add(shell, first ? f.Current().Reversed() : f.Current());
        first = false;
    }
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    return write(solid, name);
}

std::string text_file(const std::string& name, const std::string& text) {
    const std::string path = test_support::temp_path(name);
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before the path is returned.
    std::ofstream(path) << text;
    return path;
}

int chained_coedges(ENTITY* owner) {
    ENTITY_LIST coedges;
    get_coedges(owner, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        // Each coedge must end at the vertex where its successor starts, and must have a
        // successor, since `next` is followed without a null test. With no coedges nothing is
        // compared, so callers should look at the returned count too.
        const auto* c = static_cast<COEDGE*>(coedges[i]);
        EXPECT_EQ(c->end(), c->next()->start()) << "coedge " << i;
    }
    return coedges.count();
}

read_result::read_result(const std::string& path) {
    bodies = read_bodies(path, &report);
}

read_result::~read_result() {
    // The result owns its bodies, so pointers taken from the list must not be used after it is
    // destroyed. Null entries are skipped.
    for (int i = 0; i < bodies.count(); ++i) {
        if (bodies[i] != nullptr) {
            delete_entity(bodies[i]);
        }
    }
}

}  // namespace exchange_test
