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

// Whether our normal points against Su x Sv at uv, on our own surface:
// where the image keeps our parameters, its Su x Sv is ours. Unknown where
// the partials are parallel (a pole, an apex).
std::optional<bool> normal_against_partials_at(const surface& s, const QOR::par_pos& uv) {
    QOR::position p;
    QOR::vector first[2];
    s.eval(uv, p, first);
    const QOR::vector n = QOR::cross(first[0], first[1]);
    if (n.len() <= 1e-9 * first[0].len() * first[1].len()) {
        return std::nullopt;
    }
    return QOR::dot(n, s.eval_normal(uv)) < 0.0;
}

// Whether the engine normal (Su x Sv of the image) points against our
// surface's normal at the point; unknown where either is not defined.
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

const pcurve* stored_pcurve_value(const COEDGE* c) {
    const PCURVE* entity = c->geometry();
    if (entity == nullptr || !entity->has_equation() || entity->equation().cur() == nullptr) {
        return nullptr;
    }
    return &entity->equation();
}

// The coedge's parameter range; the pcurve's own where the edge has none.
QOR::interval coedge_range(const COEDGE* c, const pcurve& p) {
    const QOR::interval r = c->param_range();
    return finite(r) && r.length() > 0.0 ? r : bs2_curve_range(p.cur());
}

// Whether the pcurve lies on its edge, sampled at its ends, quarters and
// middle. Files hold pcurves a little off their edges, often beyond the
// edge's tolerance; what must not pass is a pcurve off by a fraction of the
// edge (in another period, or moved), so the allowance is the largest of
// twice the edge's tolerance, ten times resabs and a thousandth of the
// edge's length.
bool pcurve_fits(const COEDGE* c, const pcurve& p, const surface& s) {
    const EDGE* e = c->edge();
    const CURVE* entity = e->geometry();
    if (entity != nullptr && !entity->has_equation()) {
        return false;
    }
    const QOR::interval r = coedge_range(c, p);
    double deviation = 0.0;
    double length = 0.0;
    QOR::position previous;
    for (int k = 0; k <= 4; ++k) {
        const double t = r.start_pt() + 0.25 * k * r.length();
        // The coedge's t is the edge's -t along a reversed coedge.
        const QOR::position on_edge =
            entity != nullptr ? edge_param_pos(e, c->sense() == REVERSED ? -t : t) : e->start_pos();
        deviation = std::max(deviation, (s.eval_position(p.eval_position(t)) - on_edge).len());
        length += k > 0 ? (on_edge - previous).len() : 0.0;
        previous = on_edge;
    }
    const double allowed =
        std::max({2.0 * edge_tolerance(e), 10.0 * QOR::get_resabs(), 1e-3 * length});
    return deviation <= allowed;
}

// Offers points of the face, in our surface's parameters, to `take` until
// it accepts one, in the order they are trusted: points of stored pcurves
// (when asked for; only of those that fit their edges when `only_fitting`),
// the middles of the edges, and last the middle of the surface's range (off
// the poles of spheres and the apex of cones). Each point is found only
// when offered: the first nearly always does.
void offer_face_points(FACE* face, const surface& s, bool from_pcurves, bool only_fitting,
                       QOR::function_ref<bool(const QOR::par_pos&)> take) {
    for (int pass = from_pcurves ? 0 : 1; pass < 2; ++pass) {
        for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
            COEDGE* c = l->start();
            do {
                if (pass == 0) {
                    const pcurve* value = stored_pcurve_value(c);
                    if (value != nullptr && (!only_fitting || pcurve_fits(c, *value, s))) {
                        const QOR::interval r = coedge_range(c, *value);
                        if (take(value->eval_position(r.start_pt() + 0.37 * r.length()))) {
                            return;
                        }
                    }
                } else {
                    const EDGE* e = c->edge();
                    const CURVE* entity = e->geometry();
                    if (entity != nullptr && entity->has_equation() && finite(e->param_range())) {
                        const QOR::position p = entity->equation().eval_position(
                            curve_range_of(e, entity->equation()).mid_pt());
                        if (take(s.param(p))) {
                            return;
                        }
                    }
                }
                c = c->next();
            } while (c != nullptr && c != l->start());
        }
    }
    const QOR::par_box range = s.param_range();
    auto middle = [](const QOR::interval& r) {
        return finite(r) ? 0.5 * (r.start_pt() + r.end_pt()) : 0.0;
    };
    take(QOR::par_pos(middle(range.u_range()) + 0.1, middle(range.v_range()) + 0.1));
}

// The same for the face. The two normals need not agree all over the
// surface (on the inner branch of a torus whose tube crosses its axis the
// engine's u direction turns round and ours does not), so they are compared
// at a point of the face, the first where both are defined.
bool image_against_face(const Handle(Geom_Surface) & image, const surface& s, FACE* face,
                        bool same_parameters, bool only_fitting_pcurves) {
    bool against = false;
    offer_face_points(face, s, same_parameters, only_fitting_pcurves, [&](const QOR::par_pos& uv) {
        const std::optional<bool> at = same_parameters ? normal_against_partials_at(s, uv)
                                                       : image_against_value_at(image, s, uv);
        against = at.value_or(false);
        return at.has_value();
    });
    return against;
}

// The coedge's stored pcurve in its engine edge's parameter, which is the
// curve's: ours runs in -t along a reversed coedge, and an edge's t is the
// curve's -t along a reversed edge.
Handle(Geom2d_Curve) stored_pcurve(const COEDGE* c) {
    const pcurve* value = stored_pcurve_value(c);
    if (value == nullptr) {
        return {};
    }
    bs2_curve_array a = bs2_curve_to_array(value->cur());
    for (QOR::par_pos& uv : a.ctrlpts) {
        uv = uv + value->offset();
    }
    const bool mirror = (c->sense() == REVERSED) != (c->edge()->sense() == REVERSED);
    const bs2_curve_owner bs(bs2_curve_from_array(mirror ? mirrored(a) : a));
    return engine_bs2_of(bs.get());
}

TopAbs_Orientation orientation(bool reversed) {
    return reversed ? TopAbs_REVERSED : TopAbs_FORWARD;
}

}  // namespace

void shape_bridge::remember(const TopoDS_Shape& s, ENTITY* e) {
    if (map_back_ && !origins_.IsBound(s)) {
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
            builder.Add(all, wire_shape(w));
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
    const bool same_parameters = engine_image_keeps_parameters(value);
    const bool reversed =
        image_against_face(image, value, face, same_parameters,
                           pcurves_ == pcurve_source::fitting) != (face->sense() == REVERSED);
    BRep_Builder builder;
    TopoDS_Face result;
    builder.MakeFace(result, image, Precision::Confusion());
    uses_.clear();
    for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
        builder.Add(result, make_loop_wire(l, reversed));
    }
    add_pcurves(result, value, same_parameters);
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
        TopoDS_Edge e = edge_shape(c->edge());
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

// The face's edges with their uses, in the order the wires hold them.
std::vector<shape_bridge::face_edge> shape_bridge::edges_of_face() const {
    std::vector<face_edge> edges;
    for (const edge_use& use : uses_) {
        auto same = std::find_if(edges.begin(), edges.end(),
                                 [&](const face_edge& e) { return e.forward.IsSame(use.in_wire); });
        if (same == edges.end()) {
            edges.push_back({TopoDS::Edge(use.in_wire.Oriented(TopAbs_FORWARD)), {}});
            same = edges.end() - 1;
        }
        same->uses.push_back(use);
    }
    return edges;
}

void shape_bridge::add_pcurves(const TopoDS_Face& engine_face, const surface& value,
                               bool surface_keeps_parameters) {
    BRep_Builder builder;
    Handle(Geom_Surface) image = BRep_Tool::Surface(engine_face);
    const TopoDS_Face forward = TopoDS::Face(engine_face.Oriented(TopAbs_FORWARD));
    // Our pcurves hold on the image only where it keeps our parameters.
    const surface* own = surface_keeps_parameters ? &value : nullptr;
    const bool checked = pcurves_ == pcurve_source::fitting;
    const std::vector<face_edge> edges = edges_of_face();
    std::vector<face_edge> poles;
    for (const face_edge& e : edges) {
        if (BRep_Tool::Degenerated(e.forward)) {
            poles.push_back(e);
        } else if (own == nullptr || !add_stored_pcurves(e, forward, *own, checked)) {
            // Where the projection fails, an own pcurve off its edge is
            // still the best there is.
            if (!add_projected_pcurves(e, forward, image) &&
                (own == nullptr || !add_stored_pcurves(e, forward, *own, false))) {
                intersect_raise(intersect_error::ENGINE_FAILURE, "shape_bridge",
                                "an edge curve does not project onto its face's surface");
            }
        }
    }
    add_degenerate_pcurves(forward, poles, own);
    for (const face_edge& e : edges) {
        builder.SameRange(e.forward, true);
        builder.SameParameter(e.forward, true);
    }
    uses_.clear();
}

Handle(Geom2d_Curve) shape_bridge::own_pcurve(const COEDGE* c, const surface& value,
                                              bool checked) const {
    const pcurve* p = stored_pcurve_value(c);
    if (p == nullptr || (checked && !pcurve_fits(c, *p, value))) {
        return {};
    }
    return stored_pcurve(c);
}

// The coedges' own pcurves, when this bridge takes them all and the edge's
// curve image keeps our parameters; false when the edge is to be projected
// instead. A seam's two uses run opposite ways in the face: the forward
// one's pcurve comes first.
bool shape_bridge::add_stored_pcurves(const face_edge& edge, const TopoDS_Face& forward,
                                      const surface& value, bool checked) {
    const CURVE* c = edge.uses.front().coedge->edge()->geometry();
    if (c != nullptr && (!c->has_equation() || !engine_image_keeps_parameters(c->equation()))) {
        return false;
    }
    const std::size_t n = edge.uses.size();
    if (n > 2 ||
        (n == 2 && edge.uses[0].in_wire.Orientation() == edge.uses[1].in_wire.Orientation())) {
        return false;
    }
    Handle(Geom2d_Curve) curves[2];
    for (std::size_t i = 0; i < n; ++i) {
        curves[i] = own_pcurve(edge.uses[i].coedge, value, checked);
        if (curves[i].IsNull()) {
            return false;
        }
    }
    BRep_Builder builder;
    const double tol = BRep_Tool::Tolerance(edge.forward);
    if (n == 1) {
        builder.UpdateEdge(edge.forward, curves[0], forward, tol);
        return true;
    }
    const bool first_forward = edge.uses[0].in_wire.Orientation() == TopAbs_FORWARD;
    builder.UpdateEdge(edge.forward, curves[first_forward ? 0 : 1], curves[first_forward ? 1 : 0],
                       forward, tol);
    return true;
}

// The edge curve projected onto the face's surface; false when it does not
// project. An edge used twice (a
// seam) gets the projection and its copy one period over: in the engine
// face's own orientation the face lies left of its boundary, so a seam
// running +v along a u-period sits on the high side when used forwards, and
// one running +u along a v-period on the low side.
bool shape_bridge::add_projected_pcurves(const face_edge& edge, const TopoDS_Face& forward,
                                         const Handle(Geom_Surface) & image) {
    BRep_Builder builder;
    const TopoDS_Edge& e = edge.forward;
    double a = 0.0;
    double b = 0.0;
    Handle(Geom_Curve) c3 = BRep_Tool::Curve(e, a, b);
    if (c3.IsNull()) {
        return true;
    }
    Handle(Geom2d_Curve) pc = GeomProjLib::Curve2d(c3, a, b, image);
    if (pc.IsNull()) {
        return false;
    }
    const double tol = BRep_Tool::Tolerance(e);
    if (edge.uses.size() < 2 || !(image->IsUPeriodic() || image->IsVPeriodic())) {
        builder.UpdateEdge(e, pc, forward, tol);
        return true;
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
    builder.UpdateEdge(e, forward_uses_high ? high : low, forward_uses_high ? low : high, forward,
                       tol);
    return true;
}

// A degenerate edge (a pole) keeps its stored pcurve where it may, over its
// own range; otherwise it gets the straight pcurve from where its
// predecessor in the wire ends to where its successor starts.
void shape_bridge::add_degenerate_pcurves(const TopoDS_Face& forward,
                                          const std::vector<face_edge>& poles,
                                          const surface* value) {
    BRep_Builder builder;
    std::vector<TopoDS_Edge> computed;
    for (const face_edge& pole : poles) {
        const COEDGE* c = pole.uses.front().coedge;
        const QOR::interval r = c->edge()->param_range();
        Handle(Geom2d_Curve) stored;
        if (value != nullptr && pole.uses.size() == 1 && finite(r)) {
            stored = own_pcurve(c, *value, pcurves_ == pcurve_source::fitting);
        }
        if (stored.IsNull()) {
            computed.push_back(pole.forward);
            continue;
        }
        builder.UpdateEdge(pole.forward, stored, forward, BRep_Tool::Tolerance(pole.forward));
        const bool reversed = c->edge()->sense() == REVERSED;
        builder.Range(pole.forward, reversed ? -r.end_pt() : r.start_pt(),
                      reversed ? -r.start_pt() : r.end_pt());
    }
    if (computed.empty()) {
        return;
    }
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
            if (std::none_of(computed.begin(), computed.end(),
                             [&](const TopoDS_Edge& e) { return e.IsSame(d); })) {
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
