/*
 * Intersects two Open CASCADE faces with the engine's general algorithm and turns pieces of the
 * answer into our own topology. engine_face_contact sorts the result into shared areas, section
 * edges and lone points, leaving areas and edges as engine shapes. The caller then has the ones it
 * wants converted by model_face_of or model_wire_of, which build vertices, edges and coedges from
 * the bottom up. Each conversion has its own vertex map, so entities are shared within one result
 * but not between two.
 */
#include "platform/intersect/internal/face_contact_impl.hpp"

#include <BOPAlgo_PaveFiller.hxx>
#include <BOPDS_DS.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepGProp.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <NCollection_DataMap.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <cmath>
#include <memory>

#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/internal/spline_impl.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace intersect_internal {

namespace {

using geom_internal::from_gp;

// A thin strip has about half its width times its boundary's length as
// area: a region with more than tol times that length is wider than about
// twice tol.
bool wider_than(const TopoDS_Face& face, double tol) {
    GProp_GProps area;
    BRepGProp::SurfaceProperties(face, area);
    GProp_GProps boundary;
    BRepGProp::LinearProperties(face, boundary);
    // With tol 0.001, a strip 10 long and 0.001 wide has area 0.01 against a limit of about 0.02
    // and is refused; at 0.004 wide its area is 0.04 and it passes.
    return std::abs(area.Mass()) > tol * boundary.Mass();
}

template <class Algorithm>
void raise_if_failed(const Algorithm& algorithm, const char* what) {
    if (algorithm.HasErrors()) {
        intersect_raise(intersect_error::INTERSECTION_FAILED, "api_fafa_int", what);
    }
}

// Whether the engine found the faces on one surface (only such faces can
// share an area; the common part is not built for the others).
bool on_one_surface(BOPAlgo_PaveFiller& filler) {
    // Perform fills this table, so the filler must have run before the call.
    const BOPDS_VectorOfInterfFF& pairs = filler.PDS()->InterfFF();
    for (int i = 0; i < pairs.Length(); ++i) {
        if (pairs(i).TangentFaces()) {
            return true;
        }
    }
    return false;
}

// Our vertices for the engine's, one for each engine vertex however often
// it is met.
class model_vertices {
  public:
    VERTEX* of(const TopoDS_Vertex& v) {
        if (VERTEX* const* found = made_.Seek(v)) {
            return *found;
        }
        auto* vertex = new VERTEX(new APOINT(from_gp(BRep_Tool::Pnt(v))));
        made_.Bind(v, vertex);
        return vertex;
    }

  private:
    // The hasher ignores orientation, so a vertex that ends one edge and starts the next is one
    // key and gives one VERTEX, which is what joins the edges of a loop.
    NCollection_DataMap<TopoDS_Shape, VERTEX*, TopTools_ShapeMapHasher> made_;
};

// The edge's 3-D curve and its range on it.
Handle(Geom_Curve) curve_of_edge(const TopoDS_Edge& edge, double& first, double& last) {
    Handle(Geom_Curve) c = BRep_Tool::Curve(edge, first, last);
    if (c.IsNull()) {
        intersect_raise(intersect_error::INTERSECTION_FAILED, "api_fafa_int",
                        "an intersection edge without a curve");
    }
    return c;
}

// The curve of the engine edge over its range, which `range` receives.
std::unique_ptr<curve> model_curve_of(const TopoDS_Edge& edge, QOR::interval& range) {
    double first = 0.0;
    double last = 0.0;
    Handle(Geom_Curve) c = curve_of_edge(edge, first, last);
    Handle(Geom_Curve) basis = c;
    // A trimmed line must be unwrapped, or the line test below would miss it and the edge would
    // become a spline.
    if (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(c)) {
        basis = trimmed->BasisCurve();
    }
    if (auto line = Handle(Geom_Line)::DownCast(basis)) {
        range = QOR::interval(first, last);
        const gp_Dir& d = line->Position().Direction();
        return std::make_unique<straight>(from_gp(line->Position().Location()),
                                          QOR::unit_vector(d.X(), d.Y(), d.Z()));
    }
    // Cutting to first and last before the conversion keeps the spline to the edge's own stretch.
    // The range is then read back from the spline, so that it fits the curve that is returned.
    Handle(Geom_BSplineCurve) spline =
        GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(c, first, last));
    range = QOR::interval(spline->FirstParameter(), spline->LastParameter());
    bs3_curve bs = geom_internal::wrap_bs3(spline);
    // If the constructor throws, no intcurve exists to hold bs, so an owner takes it before the
    // exception goes on.
    try {
        return std::make_unique<intcurve>(bs);
    } catch (...) {
        bs3_curve_owner owned(bs);
        throw;
    }
}

// Our edge along the engine edge, running the way its curve does.
EDGE* model_edge_of(const TopoDS_Edge& edge, model_vertices& vertices) {
    QOR::interval range;
    std::unique_ptr<curve> value = model_curve_of(edge, range);
    // FirstVertex and LastVertex disregard the edge's orientation here, so start and end match the
    // low and high ends of the range even on a reversed edge. The direction of use is left to the
    // coedge's sense.
    VERTEX* start = vertices.of(TopExp::FirstVertex(edge));
    VERTEX* end = vertices.of(TopExp::LastVertex(edge));
    return new EDGE(start, end, make_curve(*value), FORWARD, cvty_unknown, &range);
}

// The wire as a loop of the face, coedges in the face's order round it.
LOOP* model_loop_of(const TopoDS_Wire& wire, const TopoDS_Face& face, model_vertices& vertices) {
    COEDGE* first = nullptr;
    COEDGE* last = nullptr;
    for (BRepTools_WireExplorer it(wire, face); it.More(); it.Next()) {
        const TopoDS_Edge& edge = it.Current();
        // A degenerate edge, such as the pole of a sphere, has no 3-D curve, and curve_of_edge
        // would raise on it.
        if (BRep_Tool::Degenerated(edge)) {
            continue;
        }
        const sense_type sense = edge.Orientation() == TopAbs_REVERSED ? REVERSED : FORWARD;
        auto* coedge = new COEDGE(model_edge_of(edge, vertices), sense, last, nullptr);
        if (first == nullptr) {
            first = coedge;
        }
        last = coedge;
    }
    // A wire with nothing but degenerate edges gives no loop; the caller has to expect null.
    if (first == nullptr) {
        return nullptr;
    }
    // Closes the chain into a ring; a loop of one edge, such as a full circle, is linked to
    // itself.
    last->set_next(first);
    first->set_previous(last);
    return new LOOP(first);
}

}  // namespace

// The filler intersects the faces once, and both the common part and the section are built from
// that result. It must therefore run, and be checked for errors, before either of them.
face_contact engine_face_contact(const TopoDS_Face& a, const TopoDS_Face& b, double tol) {
    return intersect_guarded("api_fafa_int", [&] {
        TopTools_ListOfShape arguments;
        arguments.Append(a);
        arguments.Append(b);
        BOPAlgo_PaveFiller filler;
        filler.SetArguments(arguments);
        // Our tolerance, not the engine's finer one, says what meets.
        filler.SetFuzzyValue(tol);
        filler.Perform();
        raise_if_failed(filler, "the engine could not intersect the faces");

        face_contact contact;
        if (on_one_surface(filler)) {
            BRepAlgoAPI_Common common(a, b, filler);
            raise_if_failed(common, "the engine could not find the faces' common part");
            for (TopExp_Explorer it(common.Shape(), TopAbs_FACE); it.More(); it.Next()) {
                const TopoDS_Face& face = TopoDS::Face(it.Current());
                // Faces that only meet along a line can leave a sliver about as wide as the
                // tolerance; that is no shared area.
                if (wider_than(face, tol)) {
                    contact.overlap.push_back(face);
                }
            }
        }

        BRepAlgoAPI_Section section(a, b, filler);
        raise_if_failed(section, "the engine could not find the faces' section");
        for (TopExp_Explorer it(section.Shape(), TopAbs_EDGE); it.More(); it.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
            // Keeps out edges without a curve, on which edge_middle and model_wire_of would raise.
            if (!BRep_Tool::Degenerated(edge)) {
                contact.edges.push_back(edge);
            }
        }
        TopTools_IndexedDataMapOfShapeListOfShape edges_at;
        TopExp::MapShapesAndAncestors(section.Shape(), TopAbs_VERTEX, TopAbs_EDGE, edges_at);
        for (TopExp_Explorer it(section.Shape(), TopAbs_VERTEX); it.More(); it.Next()) {
            const TopoDS_Shape& v = it.Current();
            // The map also enters vertices that lie under no edge, with an empty list, so being in
            // the map is not enough to tell an end of an edge from a lone point.
            if (!edges_at.Contains(v) || edges_at.FindFromKey(v).IsEmpty()) {
                contact.points.push_back(from_gp(BRep_Tool::Pnt(TopoDS::Vertex(v))));
            }
        }
        return contact;
    });
}

// The middle is taken in the parameter, not in length: a range of 2 to 6 is evaluated at 4.
QOR::position edge_middle(const TopoDS_Edge& edge) {
    return intersect_guarded("api_fafa_int", [&] {
        double first = 0.0;
        double last = 0.0;
        Handle(Geom_Curve) c = curve_of_edge(edge, first, last);
        return from_gp(c->Value(0.5 * (first + last)));
    });
}

// Only the boundary comes from the engine's face; the surface and the sense are the carrier's. The
// carrier must therefore be a face with geometry whose surface the engine face lies on.
FACE* model_face_of(const TopoDS_Face& face, FACE* carrier) {
    return intersect_guarded("api_fafa_int", [&] {
        // One map serves all the wires, so loops that touch at an engine vertex share the VERTEX.
        model_vertices vertices;
        LOOP* loops = nullptr;
        LOOP* last = nullptr;
        for (TopExp_Explorer it(face, TopAbs_WIRE); it.More(); it.Next()) {
            LOOP* loop = model_loop_of(TopoDS::Wire(it.Current()), face, vertices);
            if (loop == nullptr) {
                continue;
            }
            if (last == nullptr) {
                loops = loop;
            } else {
                last->set_next(loop);
            }
            last = loop;
        }
        auto* made = new FACE(loops, nullptr, make_surface(carrier->geometry()->equation()),
                              carrier->sense());
        made->set_sides(DOUBLE_SIDED);
        return made;
    });
}

WIRE* model_wire_of(const TopoDS_Edge& edge) {
    return intersect_guarded("api_fafa_int", [&] {
        model_vertices vertices;
        // The single coedge is left without neighbours, so the wire is open, unlike the closed
        // ring of a loop.
        return new WIRE(new COEDGE(model_edge_of(edge, vertices), FORWARD, nullptr, nullptr));
    });
}

}  // namespace intersect_internal
