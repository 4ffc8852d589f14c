// Pcurve placement for the shape bridge: the coedges' own pcurves where
// they may stand, projections of the edge curves elsewhere, and the pole
// edges' straight pcurves.

#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/intersect/internal/shape_bridge_parts_impl.hpp"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <GeomProjLib.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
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
#include "platform/geom/periods.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/internal/engine_geometry_impl.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

namespace intersect_internal {

namespace bridge {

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

}  // namespace bridge

namespace {

using namespace bridge;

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

}  // namespace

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
                               bool surface_keeps_parameters, bool wires_run_backwards) {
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
    chain_wire_pcurves(forward, image, wires_run_backwards);
    add_degenerate_pcurves(forward, poles, own, wires_run_backwards);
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

namespace {

// Where the edge's pcurve on the face starts (or ends) as the wire runs it.
gp_Pnt2d wire_end_point(const TopoDS_Edge& e, const TopoDS_Face& forward, bool at_start) {
    double f = 0.0;
    double l = 0.0;
    Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(e, forward, f, l);
    if (pc.IsNull()) {
        intersect_raise(intersect_error::ENGINE_FAILURE, "shape_bridge",
                        "an edge of a face has no pcurve on it");
    }
    const bool first_end = (e.Orientation() == TopAbs_FORWARD) == at_start;
    return pc->Value(first_end ? f : l);
}

// The edges of a wire in the order it runs them. A wire of a face whose
// engine orientation is against ours holds our coedges in their order, each
// reversed, so it runs from its last edge to its first.
std::vector<TopoDS_Edge> running_order(const TopoDS_Shape& wire, bool backwards) {
    std::vector<TopoDS_Edge> ring;
    for (TopoDS_Iterator edges(wire); edges.More(); edges.Next()) {
        ring.push_back(TopoDS::Edge(edges.Value()));
    }
    if (backwards) {
        std::reverse(ring.begin(), ring.end());
    }
    return ring;
}

}  // namespace

// Each projection, and each pcurve a file gave, lies in the period its
// maker chose; a wire whose pcurves jump by whole periods bounds nothing
// the engine can measure. Each pcurve is moved by whole periods to start
// where its predecessor ends. A seam's two pcurves were placed a period
// apart on purpose and stay, as does the edge after a pole, whose straight
// pcurve is drawn between its neighbours afterwards.
void shape_bridge::chain_wire_pcurves(const TopoDS_Face& forward,
                                      const Handle(Geom_Surface) & image,
                                      bool wires_run_backwards) {
    BRep_Builder builder;
    for (TopoDS_Iterator wires(forward); wires.More(); wires.Next()) {
        const std::vector<TopoDS_Edge> ring = running_order(wires.Value(), wires_run_backwards);
        const auto pole = [&](std::size_t i) { return BRep_Tool::Degenerated(ring[i]); };
        const auto seam = [&](std::size_t i) {
            return !pole(i) && BRep_Tool::IsClosed(ring[i], forward);
        };
        chain_by_periods({
            .size = ring.size(),
            .period_u = image->IsUPeriodic() ? image->UPeriod() : 0.0,
            .period_v = image->IsVPeriodic() ? image->VPeriod() : 0.0,
            .seam = seam,
            .pole = pole,
            .point =
                [&](std::size_t i, bool at_start) {
                    const gp_Pnt2d p = wire_end_point(ring[i], forward, at_start);
                    return QOR::par_pos(p.X(), p.Y());
                },
            .collapses =
                [&](const QOR::par_pos& uv) {
                    gp_Pnt p;
                    gp_Vec du;
                    gp_Vec dv;
                    image->D1(uv.u(), uv.v(), p, du, dv);
                    return du.Magnitude() <= Precision::Confusion() ||
                           dv.Magnitude() <= Precision::Confusion();
                },
            .move =
                [&](std::size_t i, const QOR::par_vec& d) {
                    double f = 0.0;
                    double l = 0.0;
                    const TopoDS_Edge along = TopoDS::Edge(ring[i].Oriented(TopAbs_FORWARD));
                    Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(along, forward, f, l);
                    builder.UpdateEdge(
                        along,
                        Handle(Geom2d_Curve)::DownCast(pc->Translated(gp_Vec2d(d.du(), d.dv()))),
                        forward, BRep_Tool::Tolerance(along));
                },
        });
    }
}

// A degenerate edge (a pole) keeps its stored pcurve where it may, over its
// own range; otherwise it gets the straight pcurve from where its
// predecessor in the wire ends to where its successor starts, in the order
// the wire runs (from its last edge to its first where it runs backwards).
void shape_bridge::add_degenerate_pcurves(const TopoDS_Face& forward,
                                          const std::vector<face_edge>& poles, const surface* value,
                                          bool wires_run_backwards) {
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
    for (TopoDS_Iterator wires(forward); wires.More(); wires.Next()) {
        const std::vector<TopoDS_Edge> ring = running_order(wires.Value(), wires_run_backwards);
        const std::size_t n = ring.size();
        for (std::size_t i = 0; i < n && n > 1; ++i) {
            const TopoDS_Edge& d = ring[i];
            if (std::none_of(computed.begin(), computed.end(),
                             [&](const TopoDS_Edge& e) { return e.IsSame(d); })) {
                continue;
            }
            gp_Pnt2d a = wire_end_point(ring[(i + n - 1) % n], forward, false);
            gp_Pnt2d b = wire_end_point(ring[(i + 1) % n], forward, true);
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
