/*
 * Counts the topology that Open CASCADE reads from a STEP or IGES file when its shape processing
 * is switched off. The switch is process-wide state, so one helper swaps it in around a single
 * read and puts it back. The shape that comes out is then counted by kind, and its free edges are
 * found from the faces around each edge.
 */
#include "tests/corpus/engine_raw_read.hpp"

#include <BRep_Tool.hxx>
#include <IGESControl_Reader.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <XSAlgo.hxx>
#include <XSAlgo_AlgoContainer.hxx>

namespace corpus {

namespace {

// The transfer's shape processing hands the shape back, its pcurve check
// keeps the file's pcurves: a container of the test's own, not the reader's,
// so that it judges the reader's.
class as_given_container : public XSAlgo_AlgoContainer {
  public:
    TopoDS_Shape ProcessShape(const TopoDS_Shape& shape, const Standard_Real, const Standard_Real,
                              const Standard_CString, const Standard_CString,
                              Handle(Standard_Transient) &, const Message_ProgressRange&,
                              const Standard_Boolean) const override {
        return shape;
    }
    Standard_Boolean CheckPCurve(const TopoDS_Edge&, const TopoDS_Face&, const Standard_Real,
                                 const Standard_Boolean) const override {
        return Standard_True;
    }
};

TopoDS_Shape read_as_given(const std::string& path) {
    // Init sets up the engine's default container, so it comes before that handle is saved and
    // replaced.
    XSAlgo::Init();
    const Handle(XSAlgo_AlgoContainer) engines = XSAlgo::AlgoContainer();
    XSAlgo::SetAlgoContainer(new as_given_container);
    const int continuity = Interface_Static::IVal("read.iges.bspline.continuity");
    // At 0 the IGES translation keeps B-splines at the file's own continuity; splitting them could
    // add edges to the counts.
    Interface_Static::SetIVal("read.iges.bspline.continuity", 0);
    TopoDS_Shape shape;
    const bool iges = path.ends_with(".igs") || path.ends_with(".iges");
    if (iges) {
        IGESControl_Reader reader;
        reader.ReadFile(path.c_str());
        reader.TransferRoots();
        shape = reader.OneShape();
    } else {
        STEPControl_Reader reader;
        reader.ReadFile(path.c_str());
        reader.TransferRoots();
        shape = reader.OneShape();
    }
    // Restored only after the transfer, which consults both settings while it runs.
    Interface_Static::SetIVal("read.iges.bspline.continuity", continuity);
    XSAlgo::SetAlgoContainer(engines);
    return shape;
}

int count(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
    TopTools_IndexedMapOfShape found;
    // The map ignores orientation, so a shape reached twice counts once: a box's 24 edge uses give
    // 12 edges.
    TopExp::MapShapes(shape, kind, found);
    return found.Extent();
}

}  // namespace

raw_read_counts engine_raw_read(const std::string& path) {
    const TopoDS_Shape shape = read_as_given(path);
    raw_read_counts r;
    r.faces = count(shape, TopAbs_FACE);
    r.edges = count(shape, TopAbs_EDGE);
    r.vertices = count(shape, TopAbs_VERTEX);
    r.solids = count(shape, TopAbs_SOLID);
    r.shells = count(shape, TopAbs_SHELL);
    TopTools_IndexedDataMapOfShapeListOfShape faces_of_edge;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces_of_edge);
    for (int i = 1; i <= faces_of_edge.Extent(); ++i) {
        const bool degenerate = BRep_Tool::Degenerated(TopoDS::Edge(faces_of_edge.FindKey(i)));
        // A seam is listed twice under its one face, so its extent is 2 and it isn't free; an edge
        // without faces has extent 0.
        r.free_edges += !degenerate && faces_of_edge(i).Extent() == 1 ? 1 : 0;
    }
    return r;
}

}  // namespace corpus
