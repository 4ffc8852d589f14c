#pragma once
// The one converter from our model to the geometry engine's shapes: for the
// algorithms that need whole faces (classification, face-face intersection,
// areas and volumes, the engine's own checker in tests) and for writing
// exchange files. Nothing is ever imported back: results return as numbers
// or as our geometry, and every engine sub-shape made here maps back to the
// entity it came from.
//
// The engine shapes follow our senses: a face's engine orientation makes its
// normal our face normal, and an edge in a wire runs in its coedge's
// direction. An engine edge runs along its curve's image, oriented by our
// edge's sense.
//
// Pcurves come from one of two sources:
// - fitting (the default, for the algorithms): a coedge's own pcurve where
//   it lies on its edge and the images keep our parametrisation. It lies on
//   its edge when, at its ends, quarters and middle, it is within the
//   largest of twice the edge's tolerance, ten times resabs and a
//   thousandth of the edge's length: files hold pcurves a little off their
//   edges, what must not pass is one in another period or moved along the
//   edge (bridge::pcurve_fits). Otherwise the edge curve projected onto the
//   engine surface, so that the shape is sound even where stored pcurves
//   are off their edges (which is what the checker is asked to find). A
//   projected seam gets its second pcurve one period over, a degenerate
//   edge the straight line between its neighbours.
// - stored (for writing files, which keep what the model holds): the
//   coedges' own pcurves wherever the images keep our parametrisation,
//   whether they fit or not; projected as above only for a coedge without
//   one or where an image keeps only the point set.
//
// The class is made in three files: the topology conversion
// (shape_bridge.cpp), the face orientation (shape_bridge_orientation.cpp)
// and the pcurve placement (shape_bridge_pcurves.cpp); the seams and poles
// the engine's integrals need are added in shape_bridge_seams.cpp. Higher engine layers
// include this header from their .cpp files.

#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <unordered_map>
#include <vector>

class ENTITY;
class surface;
class BODY;
class LUMP;
class SHELL;
class FACE;
class LOOP;
class COEDGE;
class EDGE;
class VERTEX;
class WIRE;

namespace intersect_internal {

enum class pcurve_source { fitting, stored };

// The shape with each face's loops closed in its surface's parameters, as
// the engine's integrals over a face's boundary (its areas and volumes)
// need them and our faces do not: a seam joins two loops that go once round
// a period in opposite ways (a cylinder between two circles), running
// between the vertices where their pcurves jump by the period; a lone loop
// that goes round (a sphere's cap, a cone's tip) is closed by a seam to the
// pole or apex on its face's side and a degenerate edge there; and a
// degenerate edge bridges a loop's step over a pole or along a pole line,
// where a file gives no edge. Other faces stay as they are, the shape too
// when none needs any of these. `closed_against_loops`, when given, counts
// the lone loops closed on their right, where their left is open (a cone's
// cap away from its apex): those faces' loops run against them.
TopoDS_Shape with_faces_closed_in_parameters(const TopoDS_Shape& shape,
                                             int* closed_against_loops = nullptr);

// The shape with each face on a periodic surface copied, its pcurves moved
// by whole periods so that they start in the surface's first period, where
// they lie elsewhere: the engine's adaptive volume integral loses accuracy
// on a face a period away (a ten-thousandth of a cap's volume). Other faces
// stay as they are.
TopoDS_Shape with_faces_in_first_periods(const TopoDS_Shape& shape);

class shape_bridge {
  public:
    // Without `map_back`, entity_of answers null: a caller that only
    // writes or measures the shape saves a map entry per sub-shape.
    explicit shape_bridge(pcurve_source pcurves = pcurve_source::fitting, bool map_back = true)
        : pcurves_(pcurves), map_back_(map_back) {}

    // A body becomes a compound of its lumps (a solid where every face is
    // single-sided, else its shells) and wires; a lump a solid (or a
    // compound of shells); a shell a shell; a face, edge or vertex itself.
    // Raises UNSUPPORTED_GEOMETRY for a face without a surface, and an
    // intersector error for any engine failure.
    TopoDS_Shape shape_of(ENTITY* e);

    TopoDS_Shape body_shape(BODY* body);
    TopoDS_Shape lump_shape(LUMP* lump);
    TopoDS_Shell shell_shape(SHELL* shell);
    // The shell closed into a solid, whatever its faces' sidedness.
    TopoDS_Solid shell_solid(SHELL* shell);
    TopoDS_Face face_shape(FACE* face);
    // Oriented along our edge (its sense applied).
    TopoDS_Edge edge_shape(EDGE* edge);
    TopoDS_Vertex vertex_shape(VERTEX* vertex);
    // A wire of a body, outside faces.
    TopoDS_Wire wire_shape(WIRE* wire);

    // The entity an engine sub-shape made by this bridge came from (null
    // for a shape it did not make). Orientation is ignored.
    ENTITY* entity_of(const TopoDS_Shape& s) const;

  private:
    // One coedge of the face being made, with its engine edge as the wire
    // holds it.
    struct edge_use {
        TopoDS_Edge in_wire;
        COEDGE* coedge;
    };
    // The uses of one edge in the face being made.
    struct face_edge {
        TopoDS_Edge forward;
        std::vector<edge_use> uses;
    };

    TopoDS_Face make_face(FACE* face);
    TopoDS_Edge make_edge(EDGE* edge);
    TopoDS_Wire make_loop_wire(LOOP* loop, bool engine_face_reversed);
    void add_pcurves(const TopoDS_Face& engine_face, const surface& value,
                     bool surface_keeps_parameters, bool wires_run_backwards);
    // The coedge's own pcurve in its engine edge's parameter; null when it
    // has none or, `checked`, when it is off its edge.
    Handle(Geom2d_Curve) own_pcurve(const COEDGE* c, const surface& value, bool checked) const;
    bool add_stored_pcurves(const face_edge& edge, const TopoDS_Face& forward, const surface& value,
                            bool checked);
    bool add_projected_pcurves(const face_edge& edge, const TopoDS_Face& forward,
                               const Handle(Geom_Surface) & image);
    void chain_wire_pcurves(const TopoDS_Face& forward, const Handle(Geom_Surface) & image,
                            bool wires_run_backwards);
    void add_degenerate_pcurves(const TopoDS_Face& forward, const std::vector<face_edge>& poles,
                                const surface* value, bool wires_run_backwards);
    std::vector<face_edge> edges_of_face() const;
    void remember(const TopoDS_Shape& s, ENTITY* e);

    pcurve_source pcurves_;
    bool map_back_;
    std::vector<edge_use> uses_;  // of the face being made

    std::unordered_map<const EDGE*, TopoDS_Edge> edges_;
    std::unordered_map<const VERTEX*, TopoDS_Vertex> vertices_;
    std::unordered_map<const FACE*, TopoDS_Face> faces_;
    NCollection_DataMap<TopoDS_Shape, ENTITY*, TopTools_ShapeMapHasher> origins_;
};

}  // namespace intersect_internal
