#pragma once
// The one read-only converter from our model to the geometry engine's
// shapes, for the algorithms that need whole faces (classification,
// face-face intersection, areas and volumes, the engine's own checker in
// tests). Nothing is ever imported back: results return as numbers or as
// our geometry, and every engine sub-shape made here maps back to the entity
// it came from.
//
// The engine shapes follow our senses: a face's engine orientation makes its
// normal our face normal, and an edge in a wire runs in its coedge's
// direction. Pcurves are made by projecting the edge curve onto the engine
// surface rather than copied from our PCURVEs, so that the shape is sound
// even where the stored pcurves are off their edges (which is what the
// checker is asked to find); seams get their second pcurve one period over.
//
// Higher engine layers include this header from their .cpp files.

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

class ENTITY;
class BODY;
class LUMP;
class SHELL;
class FACE;
class LOOP;
class EDGE;
class VERTEX;
class WIRE;

namespace intersect_internal {

class shape_bridge {
  public:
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

    // The entity an engine sub-shape made by this bridge came from (null
    // for a shape it did not make). Orientation is ignored.
    ENTITY* entity_of(const TopoDS_Shape& s) const;

  private:
    TopoDS_Face make_face(FACE* face);
    TopoDS_Edge make_edge(EDGE* edge);
    TopoDS_Wire make_loop_wire(LOOP* loop, bool engine_face_reversed);
    TopoDS_Wire make_free_wire(WIRE* wire);
    void add_pcurves(const TopoDS_Face& engine_face);
    void add_degenerate_pcurves(const TopoDS_Face& forward);
    void remember(const TopoDS_Shape& s, ENTITY* e);

    std::unordered_map<const EDGE*, TopoDS_Edge> edges_;
    std::unordered_map<const VERTEX*, TopoDS_Vertex> vertices_;
    std::unordered_map<const FACE*, TopoDS_Face> faces_;
    NCollection_DataMap<TopoDS_Shape, ENTITY*, TopTools_ShapeMapHasher> origins_;
};

}  // namespace intersect_internal
