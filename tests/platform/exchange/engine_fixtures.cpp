#include "tests/platform/exchange/engine_fixtures.hpp"

#include <gtest/gtest.h>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <STEPControl_Writer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <filesystem>
#include <fstream>

#include "platform/kernel/topology_edit.hpp"

namespace exchange_test {

namespace {

std::string temp_path(const std::string& name) {
    return (std::filesystem::path(testing::TempDir()) / name).string();
}

std::string write(const TopoDS_Shape& shape, const std::string& name) {
    const std::string path = temp_path(name);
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
    TopExp_Explorer edge(b, TopAbs_EDGE);
    builder.UpdateEdge(TopoDS::Edge(edge.Current()), tolerance);
    for (TopExp_Explorer v(edge.Current(), TopAbs_VERTEX); v.More(); v.Next()) {
        builder.UpdateVertex(TopoDS::Vertex(v.Current()), tolerance);
    }
    return write(b, name);
}

std::string text_file(const std::string& name, const std::string& text) {
    const std::string path = temp_path(name);
    std::ofstream(path) << text;
    return path;
}

read_result::read_result(const std::string& path) {
    bodies = read_bodies(path, &report);
}

read_result::~read_result() {
    for (int i = 0; i < bodies.count(); ++i) {
        if (bodies[i] != nullptr) {
            delete_entity(bodies[i]);
        }
    }
}

}  // namespace exchange_test
