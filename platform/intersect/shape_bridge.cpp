#include "platform/intersect/internal/shape_bridge_impl.hpp"

#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomProjLib.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <gp_Vec2d.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/internal/engine_geometry_impl.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"

namespace intersect_internal {

namespace {

gp_Pnt engine_point(const QOR::position& p) {
    return {p.x(), p.y(), p.z()};
}

double edge_tolerance(const EDGE* e) {
    const double tol = is_TEDGE(e) ? static_cast<const TEDGE*>(e)->get_tolerance() : 0.0;
    return std::max(tol, Precision::Confusion());
}

double vertex_tolerance(const VERTEX* v) {
    return std::max(v->get_tolerance(), Precision::Confusion());
}

bool finite(const QOR::interval& r) {
    return !r.empty() && std::isfinite(r.start_pt()) && std::isfinite(r.end_pt());
}

// The edge's range in its curve's own parameter (ours runs in -t along a
// reversed edge).
QOR::interval curve_range_of(const EDGE* e, const curve& c) {
    QOR::interval r = e->param_range();
    if (finite(r) && e->sense() == REVERSED) {
        r = QOR::interval(-r.end_pt(), -r.start_pt());
    }
    if ((!finite(r) || r.length() <= 0.0) && e->closed() && c.periodic()) {
        const double start = finite(r) ? r.start_pt() : 0.0;
        r = QOR::interval(start, start + c.param_period());
    }
    return r;
}

// The engine parameters of the edge's ends. Images share our
// parametrisation for most kinds; where one does not (the engine image is
// only the same point set), the ends are projected onto it.
std::pair<double, double> engine_range(const Handle(Geom_Curve) & image, const curve& c,
                                       const QOR::interval& r) {
    const double a = r.start_pt();
    const double b = r.end_pt();
    const double scale = std::max(1.0, (c.eval_position(a) - QOR::position(0, 0, 0)).len());
    auto agrees = [&](double t) {
        return engine_point(c.eval_position(t)).Distance(image->Value(t)) < 1e-9 * scale;
    };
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
    if (image->IsPeriodic()) {
        const double period = image->Period();
        while (eb <= ea + Precision::PConfusion()) {
            eb += period;
        }
    }
    return {ea, eb};
}

// Whether the engine normal (Su x Sv of the image) points against our
// surface's normal at the point; unknown where either is not defined (a
// pole, an apex).
std::optional<bool> image_against_value_at(const Handle(Geom_Surface) & image, const surface& s,
                                           const QOR::par_pos& uv) {
    QOR::position p;
    s.eval(uv, p);
    const QOR::unit_vector ours = s.eval_normal(uv);
    GeomAPI_ProjectPointOnSurf projection(engine_point(p), image);
    if (projection.NbPoints() == 0) {
        intersect_raise(intersect_error::ENGINE_FAILURE, "shape_bridge",
                        "a surface point does not project onto the surface's image");
    }
    double u = 0.0;
    double v = 0.0;
    projection.LowerDistanceParameters(u, v);
    gp_Pnt q;
    gp_Vec du;
    gp_Vec dv;
    image->D1(u, v, q, du, dv);
    const gp_Vec n = du.Crossed(dv);
    if (n.Magnitude() <= 1e-9 * du.Magnitude() * dv.Magnitude()) {
        return std::nullopt;
    }
    return n.X() * ours.x() + n.Y() * ours.y() + n.Z() * ours.z() < 0.0;
}

// The same for the face. The two normals need not agree all over the
// surface (on the inner branch of a torus whose tube crosses its axis the
// engine's u direction turns round and ours does not), so they are compared
// at a point of the face: the middle of its first edge with a curve, and the
// middle of the surface's range only for a face without one.
bool image_against_value(const Handle(Geom_Surface) & image, const surface& s, FACE* face) {
    for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
        COEDGE* c = l->start();
        do {
            const EDGE* e = c->edge();
            const CURVE* entity = e->geometry();
            if (entity != nullptr && entity->has_equation() && finite(e->param_range())) {
                const QOR::position p = entity->equation().eval_position(
                    curve_range_of(e, entity->equation()).mid_pt());
                if (auto against = image_against_value_at(image, s, s.param(p))) {
                    return *against;
                }
            }
            c = c->next();
        } while (c != nullptr && c != l->start());
    }
    const QOR::par_box range = s.param_range();
    auto middle = [](const QOR::interval& r) {
        return finite(r) ? 0.5 * (r.start_pt() + r.end_pt()) : 0.0;
    };
    // Off the poles of spheres and the apex of cones.
    const QOR::par_pos uv(middle(range.u_range()) + 0.1, middle(range.v_range()) + 0.1);
    return image_against_value_at(image, s, uv).value_or(false);
}

TopAbs_Orientation orientation(bool reversed) {
    return reversed ? TopAbs_REVERSED : TopAbs_FORWARD;
}

}  // namespace

void shape_bridge::remember(const TopoDS_Shape& s, ENTITY* e) {
    if (!origins_.IsBound(s)) {
        origins_.Bind(s, e);
    }
}

ENTITY* shape_bridge::entity_of(const TopoDS_Shape& s) const {
    ENTITY* const* found = origins_.Seek(s);
    return found != nullptr ? *found : nullptr;
}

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
            builder.Add(all, make_free_wire(w));
        }
        remember(all, body);
        return TopoDS_Shape(all);
    });
}

TopoDS_Shape shape_bridge::lump_shape(LUMP* lump) {
    return intersect_guarded("shape_bridge", [&] {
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
        result.Closed(BRep_Tool::IsClosed(result));
        remember(result, shell);
        return result;
    });
}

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
    faces_.emplace(face, result);
    remember(result, face);
    return result;
}

TopoDS_Edge shape_bridge::edge_shape(EDGE* edge) {
    if (auto found = edges_.find(edge); found != edges_.end()) {
        return found->second;
    }
    TopoDS_Edge result = intersect_guarded("shape_bridge", [&] { return make_edge(edge); });
    edges_.emplace(edge, result);
    remember(result, edge);
    return result;
}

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
    const bool reversed = image_against_value(image, value, face) != (face->sense() == REVERSED);
    BRep_Builder builder;
    TopoDS_Face result;
    builder.MakeFace(result, image, Precision::Confusion());
    for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
        builder.Add(result, make_loop_wire(l, reversed));
    }
    add_pcurves(result);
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
    int guard = 0;
    while (c != nullptr && guard++ <= 1000000) {
        // Stated in the engine face's own orientation, which the face's
        // orientation then turns back into the coedge's direction.
        TopoDS_Shape e = edge_shape(c->edge());
        if ((c->sense() == REVERSED) != engine_face_reversed) {
            e.Reverse();
        }
        builder.Add(wire, e);
        remember(e, c);
        c = c->next();
        if (c == loop->start()) {
            break;
        }
    }
    wire.Closed(c == loop->start());
    remember(wire, loop);
    return wire;
}

TopoDS_Wire shape_bridge::make_free_wire(WIRE* w) {
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    COEDGE* c = w->coedge();
    while (c != nullptr) {
        TopoDS_Shape e = edge_shape(c->edge());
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

// Projected pcurves for every edge of the face. An edge used twice (a seam)
// gets the projection and its copy one period over: in the engine face's
// own orientation the face lies left of its boundary, so a seam running
// +v along a u-period sits on the high side when used forwards, and one
// running +u along a v-period on the low side.
void shape_bridge::add_pcurves(const TopoDS_Face& engine_face) {
    BRep_Builder builder;
    Handle(Geom_Surface) image = BRep_Tool::Surface(engine_face);
    std::vector<TopoDS_Edge> done;
    const TopoDS_Face forward = TopoDS::Face(engine_face.Oriented(TopAbs_FORWARD));
    for (TopExp_Explorer ex(forward, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
        if (BRep_Tool::Degenerated(e) ||
            std::any_of(done.begin(), done.end(),
                        [&](const TopoDS_Edge& d) { return d.IsSame(e); })) {
            continue;
        }
        done.push_back(e);
        double a = 0.0;
        double b = 0.0;
        Handle(Geom_Curve) c3 = BRep_Tool::Curve(e, a, b);
        if (c3.IsNull()) {
            continue;
        }
        Handle(Geom2d_Curve) pc = GeomProjLib::Curve2d(c3, a, b, image);
        if (pc.IsNull()) {
            intersect_raise(intersect_error::ENGINE_FAILURE, "shape_bridge",
                            "an edge curve does not project onto its face's surface");
        }
        int uses = 0;
        for (TopExp_Explorer other(forward, TopAbs_EDGE); other.More(); other.Next()) {
            uses += other.Current().IsSame(e) ? 1 : 0;
        }
        const double tol = BRep_Tool::Tolerance(e);
        if (uses < 2 || !(image->IsUPeriodic() || image->IsVPeriodic())) {
            builder.UpdateEdge(TopoDS::Edge(e.Oriented(TopAbs_FORWARD)), pc, forward, tol);
            continue;
        }
        gp_Pnt2d mid;
        gp_Vec2d d;
        pc->D1(0.5 * (a + b), mid, d);
        // The derivative along the underlying curve, whatever e's orientation.
        double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
        image->Bounds(u0, u1, v0, v1);
        Handle(Geom2d_Curve) shifted = Handle(Geom2d_Curve)::DownCast(pc->Copy());
        bool projection_is_high = false;
        bool forward_uses_high = false;
        if (image->IsUPeriodic() && std::abs(d.Y()) >= std::abs(d.X())) {
            projection_is_high = mid.X() > 0.5 * (u0 + u1);
            shifted->Translate(
                gp_Vec2d(projection_is_high ? -image->UPeriod() : image->UPeriod(), 0.0));
            forward_uses_high = d.Y() > 0.0;
        } else {
            projection_is_high = mid.Y() > 0.5 * (v0 + v1);
            shifted->Translate(
                gp_Vec2d(0.0, projection_is_high ? -image->VPeriod() : image->VPeriod()));
            forward_uses_high = d.X() < 0.0;
        }
        const Handle(Geom2d_Curve)& high = projection_is_high ? pc : shifted;
        const Handle(Geom2d_Curve)& low = projection_is_high ? shifted : pc;
        builder.UpdateEdge(TopoDS::Edge(e.Oriented(TopAbs_FORWARD)), forward_uses_high ? high : low,
                           forward_uses_high ? low : high, forward, tol);
    }
    add_degenerate_pcurves(forward);
    for (const TopoDS_Edge& e : done) {
        builder.SameRange(e, true);
        builder.SameParameter(e, true);
    }
}

// A degenerate edge (a pole) gets the straight pcurve from where its
// predecessor in the wire ends to where its successor starts.
void shape_bridge::add_degenerate_pcurves(const TopoDS_Face& forward) {
    BRep_Builder builder;
    auto end_point = [&](const TopoDS_Edge& e, bool at_start) {
        double f = 0.0;
        double l = 0.0;
        Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(e, forward, f, l);
        if (pc.IsNull()) {
            intersect_raise(intersect_error::ENGINE_FAILURE, "shape_bridge",
                            "a pole edge lies between edges without pcurves");
        }
        const bool first_end = (e.Orientation() == TopAbs_FORWARD) == at_start;
        return pc->Value(first_end ? f : l);
    };
    for (TopoDS_Iterator wires(forward); wires.More(); wires.Next()) {
        std::vector<TopoDS_Edge> ring;
        for (TopoDS_Iterator edges(wires.Value()); edges.More(); edges.Next()) {
            ring.push_back(TopoDS::Edge(edges.Value()));
        }
        const std::size_t n = ring.size();
        for (std::size_t i = 0; i < n && n > 1; ++i) {
            const TopoDS_Edge& d = ring[i];
            if (!BRep_Tool::Degenerated(d)) {
                continue;
            }
            gp_Pnt2d a = end_point(ring[(i + n - 1) % n], false);
            gp_Pnt2d b = end_point(ring[(i + 1) % n], true);
            if (d.Orientation() == TopAbs_REVERSED) {
                std::swap(a, b);
            }
            const double length = a.Distance(b);
            if (length <= gp::Resolution()) {
                continue;
            }
            Handle(Geom2d_Line) line = new Geom2d_Line(a, gp_Dir2d(gp_Vec2d(a, b)));
            const TopoDS_Edge forward_edge = TopoDS::Edge(d.Oriented(TopAbs_FORWARD));
            builder.UpdateEdge(forward_edge, line, forward, BRep_Tool::Tolerance(d));
            builder.Range(forward_edge, 0.0, length);
        }
    }
}

}  // namespace intersect_internal
