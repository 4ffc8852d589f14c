/*
 * Builds engine shapes from our topology, top down from bodies to vertices, and can tell which
 * entity a shape came from. Faces, edges and vertices are kept by entity pointer, so neighbours
 * share one engine edge or vertex and the result is connected. Faces and edges pair a geometry
 * image with an orientation that accounts for the entity's sense. Faces are built one at a time:
 * make_face empties uses_, make_loop_wire fills it, and add_pcurves follows. remember fills the
 * map that entity_of reads.
 */
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/intersect/internal/shape_bridge_parts_impl.hpp"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/base/function_ref.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/internal/engine_geometry_impl.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

namespace intersect_internal {

namespace bridge {

gp_Pnt engine_point(const QOR::position& p) {
    return {p.x(), p.y(), p.z()};
}

double edge_tolerance(const EDGE* e) {
    const double tol = is_TEDGE(e) ? static_cast<const TEDGE*>(e)->get_tolerance() : 0.0;
    return std::max(tol, Precision::Confusion());
}

bool finite(const QOR::interval& r) {
    return !r.empty() && std::isfinite(r.start_pt()) && std::isfinite(r.end_pt());
}

// The range of a reversed edge is stated against the curve, so it is negated and swapped: 2 to 5
// becomes -5 to -2.
QOR::interval curve_range_of(const EDGE* e, const curve& c) {
    QOR::interval r = e->param_range();
    if (finite(r) && e->sense() == REVERSED) {
        r = QOR::interval(-r.end_pt(), -r.start_pt());
    }
    // A closed edge on a periodic curve may have no usable range of its own and then takes one
    // whole period, from its start if that is finite and from 0 otherwise. The result can still be
    // unbounded, which make_edge checks.
    if ((!finite(r) || r.length() <= 0.0) && e->closed() && c.periodic()) {
        const double start = finite(r) ? r.start_pt() : 0.0;
        r = QOR::interval(start, start + c.param_period());
    }
    return r;
}

}  // namespace bridge

namespace {

using namespace bridge;

double vertex_tolerance(const VERTEX* v) {
    return std::max(v->get_tolerance(), Precision::Confusion());
}

// The engine parameters of the edge's ends. Images share our
// parametrisation for most kinds; where one does not (the engine image is
// only the same point set), the ends are projected onto it.
std::pair<double, double> engine_range(const Handle(Geom_Curve) & image, const curve& c,
                                       const QOR::interval& r) {
    const double a = r.start_pt();
    const double b = r.end_pt();
    // The allowed difference grows with the distance from the origin, as rounding does: an edge
    // starting 1000 away may differ by 1e-6.
    const double scale = std::max(1.0, (c.eval_position(a) - QOR::position(0, 0, 0)).len());
    auto agrees = [&](double t) {
        return engine_point(c.eval_position(t)).Distance(image->Value(t)) < 1e-9 * scale;
    };
    // The middle is tested as well, since two parametrisations can agree at the ends and differ
    // between them.
    if (agrees(a) && agrees(b) && agrees(0.5 * (a + b))) {
        return {a, b};
    }
    auto engine_param = [&](double t) {
        GeomAPI_ProjectPointOnCurve projection(engine_point(c.eval_position(t)), image);
        if (projection.NbPoints() == 0) {
            intersect_raise(intersect_error::ENGINE_FAILURE, "shape_bridge",
                            "an edge end does not project onto its curve's image");
        }
        return projection.LowerDistanceParameter();
    };
    double ea = engine_param(a);
    double eb = engine_param(b);
    // Projection answers within one period, so an edge over the seam can seem to end before it
    // starts: 5.5 to 0.5 on a circle becomes 5.5 to about 6.78. Equal ends become a full turn.
    if (image->IsPeriodic()) {
        const double period = image->Period();
        while (eb <= ea + Precision::PConfusion()) {
            eb += period;
        }
    }
    return {ea, eb};
}

TopAbs_Orientation orientation(bool reversed) {
    return reversed ? TopAbs_REVERSED : TopAbs_FORWARD;
}

}  // namespace

// The first entity bound to a shape stays. Without map_back_ nothing is recorded here.
void shape_bridge::remember(const TopoDS_Shape& s, ENTITY* e) {
    if (map_back_ && !origins_.IsBound(s)) {
        origins_.Bind(s, e);
    }
}

ENTITY* shape_bridge::entity_of(const TopoDS_Shape& s) const {
    ENTITY* const* found = origins_.Seek(s);
    return found != nullptr ? *found : nullptr;
}

// Kinds without a branch here, such as a lone WIRE or LOOP, are refused with their type name as
// the detail.
TopoDS_Shape shape_bridge::shape_of(ENTITY* e) {
    if (e == nullptr) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "shape_bridge", "no entity");
    }
    if (is_BODY(e)) {
        return body_shape(static_cast<BODY*>(e));
    }
    if (is_LUMP(e)) {
        return lump_shape(static_cast<LUMP*>(e));
    }
    if (is_SHELL(e)) {
        return shell_shape(static_cast<SHELL*>(e));
    }
    if (is_FACE(e)) {
        return face_shape(static_cast<FACE*>(e));
    }
    if (is_EDGE(e)) {
        return edge_shape(static_cast<EDGE*>(e));
    }
    if (is_VERTEX(e)) {
        return vertex_shape(static_cast<VERTEX*>(e));
    }
    intersect_raise(intersect_error::INVALID_ARGUMENT, "shape_bridge", e->type_name());
}

TopoDS_Shape shape_bridge::body_shape(BODY* body) {
    return intersect_guarded("shape_bridge", [&] {
        BRep_Builder builder;
        TopoDS_Compound all;
        builder.MakeCompound(all);
        for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
            builder.Add(all, lump_shape(lump));
        }
        for (WIRE* w = body->wire(); w != nullptr; w = w->next()) {
            builder.Add(all, wire_shape(w));
        }
        remember(all, body);
        return TopoDS_Shape(all);
    });
}

TopoDS_Shape shape_bridge::lump_shape(LUMP* lump) {
    return intersect_guarded("shape_bridge", [&] {
        // A solid needs material on one side of every face. One double-sided face anywhere in the
        // lump, or a lump without shells, gives a compound instead.
        bool single_sided = lump->shell() != nullptr;
        for (SHELL* s = lump->shell(); s != nullptr && single_sided; s = s->next()) {
            for (FACE* f = s->first_face(); f != nullptr; f = f->next_face()) {
                single_sided = single_sided && f->sides() == SINGLE_SIDED;
            }
        }
        BRep_Builder builder;
        TopoDS_Shape result;
        if (single_sided) {
            TopoDS_Solid solid;
            builder.MakeSolid(solid);
            result = solid;
        } else {
            TopoDS_Compound shells;
            builder.MakeCompound(shells);
            result = shells;
        }
        for (SHELL* s = lump->shell(); s != nullptr; s = s->next()) {
            builder.Add(result, shell_shape(s));
        }
        remember(result, lump);
        return result;
    });
}

TopoDS_Shell shape_bridge::shell_shape(SHELL* shell) {
    return intersect_guarded("shape_bridge", [&] {
        BRep_Builder builder;
        TopoDS_Shell result;
        builder.MakeShell(result);
        for (FACE* f = shell->first_face(); f != nullptr; f = f->next_face()) {
            builder.Add(result, face_shape(f));
        }
        // Adding faces does not set this flag. The test looks for edges left open, so it rests on
        // neighbouring faces sharing the engine edge kept in edges_.
        result.Closed(BRep_Tool::IsClosed(result));
        remember(result, shell);
        return result;
    });
}

// Makes a solid of one shell whatever the sides of its faces. The shell is recorded for the way
// back, the solid is not.
TopoDS_Solid shape_bridge::shell_solid(SHELL* shell) {
    return intersect_guarded("shape_bridge", [&] {
        BRep_Builder builder;
        TopoDS_Solid solid;
        builder.MakeSolid(solid);
        builder.Add(solid, shell_shape(shell));
        return solid;
    });
}

TopoDS_Face shape_bridge::face_shape(FACE* face) {
    if (auto found = faces_.find(face); found != faces_.end()) {
        return found->second;
    }
    TopoDS_Face result = intersect_guarded("shape_bridge", [&] { return make_face(face); });
    // Stored only once make_face has succeeded, so a failed face is tried afresh on the next call.
    faces_.emplace(face, result);
    remember(result, face);
    return result;
}

// The kept edge already carries the edge's sense as its orientation. Callers that need the other
// direction reverse their own copy, which leaves the kept one as it is.
TopoDS_Edge shape_bridge::edge_shape(EDGE* edge) {
    if (auto found = edges_.find(edge); found != edges_.end()) {
        return found->second;
    }
    TopoDS_Edge result = intersect_guarded("shape_bridge", [&] { return make_edge(edge); });
    edges_.emplace(edge, result);
    remember(result, edge);
    return result;
}

// Edges that meet must get the same engine vertex, since equal positions alone do not connect
// them.
TopoDS_Vertex shape_bridge::vertex_shape(VERTEX* vertex) {
    if (auto found = vertices_.find(vertex); found != vertices_.end()) {
        return found->second;
    }
    BRep_Builder builder;
    TopoDS_Vertex result;
    builder.MakeVertex(result, engine_point(vertex->position()), vertex_tolerance(vertex));
    vertices_.emplace(vertex, result);
    remember(result, vertex);
    return result;
}

TopoDS_Face shape_bridge::make_face(FACE* face) {
    SURFACE* entity = face->geometry();
    if (entity == nullptr || !entity->has_equation()) {
        intersect_raise(intersect_error::UNSUPPORTED_GEOMETRY, "shape_bridge",
                        "a face without a surface has no engine shape");
    }
    const surface& value = entity->equation();
    Handle(Geom_Surface) image = engine_surface_of(value);
    const bool same_parameters = engine_image_keeps_parameters(value);
    // Two reversals cancel: where the image's normal runs against ours and the face is reversed
    // too, the engine face is forward.
    const bool reversed =
        image_against_face(image, value, face, same_parameters,
                           pcurves_ == pcurve_source::fitting) != (face->sense() == REVERSED);
    BRep_Builder builder;
    TopoDS_Face result;
    builder.MakeFace(result, image, Precision::Confusion());
    // Uses left from the face before would otherwise be mixed with those of this one.
    uses_.clear();
    for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
        builder.Add(result, make_loop_wire(l, reversed));
    }
    add_pcurves(result, value, same_parameters, reversed);
    // Set after the wires are in, because the builder turns round what is added to a reversed
    // shape.
    result.Orientation(orientation(reversed));
    return result;
}

TopoDS_Edge shape_bridge::make_edge(EDGE* edge) {
    BRep_Builder builder;
    TopoDS_Edge result;
    const double tol = edge_tolerance(edge);
    CURVE* entity = edge->geometry();
    // The engine edge runs along the curve; our edge's sense is its
    // orientation.
    const bool reversed = edge->sense() == REVERSED;
    // A reversed edge from A to B lies on a curve that runs from B to A, so B becomes the first
    // vertex, and the REVERSED orientation at the end makes it read A to B again.
    VERTEX* first = reversed ? edge->end() : edge->start();
    VERTEX* last = reversed ? edge->start() : edge->end();
    if (entity == nullptr || !entity->has_equation()) {
        builder.MakeEdge(result);
        builder.UpdateEdge(result, tol);
        builder.Degenerated(result, true);
    } else {
        const curve& value = entity->equation();
        Handle(Geom_Curve) image = engine_curve_of(value);
        const QOR::interval r = curve_range_of(edge, value);
        if (!finite(r)) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "shape_bridge",
                            "an edge without a bounded range has no engine shape");
        }
        const auto [a, b] = engine_range(image, value, r);
        builder.MakeEdge(result, image, tol);
        builder.Range(result, a, b);
    }
    // An edge that starts and ends at one vertex gets it twice, forward for its start and reversed
    // for its end.
    if (first != nullptr) {
        builder.Add(result, vertex_shape(first).Oriented(TopAbs_FORWARD));
    }
    if (last != nullptr) {
        builder.Add(result, vertex_shape(last).Oriented(TopAbs_REVERSED));
    }
    return TopoDS::Edge(result.Oriented(orientation(reversed)));
}

TopoDS_Wire shape_bridge::make_loop_wire(LOOP* loop, bool engine_face_reversed) {
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    COEDGE* c = loop->start();
    // Bounds the walk over a ring that does not come back to its start; the wire is then not
    // marked closed.
    int guard = 0;
    while (c != nullptr && guard++ <= 1000000) {
        // Stated in the engine face's own orientation, which the face's
        // orientation then turns back into the coedge's direction.
        TopoDS_Edge e = edge_shape(c->edge());
        // In a reversed engine face a forward coedge has its edge turned here and turned back by
        // the face, while a reversed coedge leaves it as it is.
        if ((c->sense() == REVERSED) != engine_face_reversed) {
            e.Reverse();
        }
        builder.Add(wire, e);
        remember(e, c);
        uses_.push_back({e, c});
        c = c->next();
        if (c == loop->start()) {
            break;
        }
    }
    wire.Closed(c == loop->start());
    remember(wire, loop);
    return wire;
}

TopoDS_Wire shape_bridge::wire_shape(WIRE* w) {
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    COEDGE* c = w->coedge();
    while (c != nullptr) {
        TopoDS_Shape e = edge_shape(c->edge());
        // No face turns this wire round, so the coedge's sense is applied directly.
        if (c->sense() == REVERSED) {
            e.Reverse();
        }
        builder.Add(wire, e);
        c = c->next();
        if (c == w->coedge()) {
            break;
        }
    }
    remember(wire, w);
    return wire;
}

}  // namespace intersect_internal
