// Seams and poles for engine faces whose loops do not close in their
// surface's parameters: our faces need neither (a cylinder between two
// circles is two loops, a sphere's cap one circle, a loop may step over a
// pole), the engine's integrals over a face's boundary do.

#include "platform/intersect/internal/shape_bridge_impl.hpp"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec2d.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/geom/periods.hpp"

namespace intersect_internal {

namespace {

// One edge of a wire as the wire runs it, in the face's parameters.
struct wire_piece {
    TopoDS_Edge edge;
    gp_Pnt2d start;
    gp_Pnt2d end;
};

// A wire whose pcurves go once round a period: its pieces from where the
// pcurves jump back by the period, and which way round it goes.
struct wound_wire {
    std::vector<wire_piece> pieces;
    gp_Vec2d turn;  // one period, signed
};

std::optional<std::vector<wire_piece>> pieces_of(const TopoDS_Shape& wire,
                                                 const TopoDS_Face& forward) {
    std::vector<wire_piece> pieces;
    for (TopoDS_Iterator it(wire); it.More(); it.Next()) {
        const TopoDS_Edge& e = TopoDS::Edge(it.Value());
        if (e.Orientation() != TopAbs_FORWARD && e.Orientation() != TopAbs_REVERSED) {
            return std::nullopt;
        }
        double f = 0.0;
        double l = 0.0;
        const Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(e, forward, f, l);
        if (pc.IsNull()) {
            return std::nullopt;
        }
        const bool along = e.Orientation() == TopAbs_FORWARD;
        pieces.push_back({e, pc->Value(along ? f : l), pc->Value(along ? l : f)});
    }
    return pieces;
}

// The pieces in the order the wire runs them through its vertices, taking
// at each vertex the piece that starts nearest where the last one ends;
// none when the wire does not run through them.
std::optional<std::vector<wire_piece>> in_running_order(std::vector<wire_piece> pieces) {
    std::vector<wire_piece> run{pieces.front()};
    pieces.erase(pieces.begin());
    while (!pieces.empty()) {
        const TopoDS_Vertex reached = TopExp::LastVertex(run.back().edge, true);
        auto next = pieces.end();
        double nearest = 0.0;
        for (auto it = pieces.begin(); it != pieces.end(); ++it) {
            const double d = it->start.Distance(run.back().end);
            if (TopExp::FirstVertex(it->edge, true).IsSame(reached) &&
                (next == pieces.end() || d < nearest)) {
                next = it;
                nearest = d;
            }
        }
        if (next == pieces.end()) {
            return std::nullopt;
        }
        run.push_back(*next);
        pieces.erase(next);
    }
    return run;
}

// The run turned to start after the one place where a piece ends a period
// on from where the next starts; none when there is not exactly one.
std::optional<std::vector<wire_piece>> from_the_jump(std::vector<wire_piece> run,
                                                     const gp_Vec2d& turn) {
    const double gap = 1e-3 * turn.Magnitude();
    std::optional<std::size_t> jump;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const wire_piece& before = run[(i + run.size() - 1) % run.size()];
        const gp_Vec2d step(run[i].start, before.end);
        if (step.Magnitude() <= gap) {
            continue;
        }
        if (jump || (step - turn).Magnitude() > gap) {
            return std::nullopt;
        }
        jump = i;
    }
    if (!jump) {
        return std::nullopt;
    }
    std::rotate(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(*jump), run.end());
    return run;
}

// Whether the surface is one point all along the straight line from a to b
// in its parameters (a pole line, or an apex): it does not move along the
// line at its middle, and its points along the line coincide. A gap that
// a file leaves between two edges is no such line, however close its ends.
bool collapses_between(const Handle(Geom_Surface) & s, const gp_Pnt2d& a, const gp_Pnt2d& b) {
    const gp_Vec2d step(a, b);
    const gp_XY mid = 0.5 * (a.XY() + b.XY());
    gp_Pnt at_mid;
    gp_Vec du;
    gp_Vec dv;
    s->D1(mid.X(), mid.Y(), at_mid, du, dv);
    const gp_Vec along = (step.X() * du + step.Y() * dv) / step.Magnitude();
    if (along.Magnitude() > 1e-6 * (du.Magnitude() + dv.Magnitude())) {
        return false;
    }
    const gp_Pnt at_a = s->Value(a.X(), a.Y());
    for (const double f : {0.25, 0.5, 0.75, 1.0}) {
        const gp_XY uv = a.XY() + f * step.XY();
        if (s->Value(uv.X(), uv.Y()).Distance(at_a) > 10.0 * Precision::Confusion()) {
            return false;
        }
    }
    return true;
}

// The degenerate edge at v whose pcurve runs straight from `from` to `to`.
TopoDS_Edge pole_edge(const TopoDS_Vertex& v, const gp_Pnt2d& from, const gp_Pnt2d& to,
                      const TopoDS_Face& forward) {
    BRep_Builder builder;
    TopoDS_Edge pole;
    builder.MakeEdge(pole);
    builder.UpdateEdge(pole, new Geom2d_Line(from, gp_Dir2d(gp_Vec2d(from, to))), forward,
                       BRep_Tool::Tolerance(v));
    builder.Range(pole, 0.0, from.Distance(to));
    builder.Degenerated(pole, true);
    builder.Add(pole, v.Oriented(TopAbs_FORWARD));
    builder.Add(pole, v.Oriented(TopAbs_REVERSED));
    return pole;
}

// Where one piece ends and the next starts elsewhere in the parameters but
// the surface collapses between the two (a loop through a pole or along a
// pole line: a file has no edge there, the engine a degenerate one), a
// degenerate edge bridges the gap. Answers whether it added any.
bool bridge_collapses(std::vector<wire_piece>& run, const Handle(Geom_Surface) & s,
                      const TopoDS_Face& forward) {
    bool added = false;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const wire_piece& before = run[i];
        const gp_Pnt2d next = run[(i + 1) % run.size()].start;
        if (before.end.Distance(next) <= gp::Resolution()) {
            continue;
        }
        const TopoDS_Vertex v = TopExp::LastVertex(before.edge, true);
        if (v.IsNull() || !collapses_between(s, before.end, next)) {
            continue;
        }
        const wire_piece pole{pole_edge(v, before.end, next, forward), before.end, next};
        run.insert(run.begin() + static_cast<std::ptrdiff_t>(i + 1), pole);
        added = true;
        ++i;
    }
    return added;
}

// The period the wire goes round, when it goes once round one of them.
std::optional<gp_Vec2d> turn_of(const std::vector<wire_piece>& pieces,
                                const Handle(Geom_Surface) & s) {
    gp_Vec2d total(0.0, 0.0);
    for (const wire_piece& p : pieces) {
        total += gp_Vec2d(p.start, p.end);
    }
    const auto once_round = [](double along, double period) {
        return period > 0.0 && std::abs(std::abs(along) - period) <= 1e-3 * period;
    };
    const double pu = s->IsUPeriodic() ? s->UPeriod() : 0.0;
    const double pv = s->IsVPeriodic() ? s->VPeriod() : 0.0;
    const double still = 1e-3 * std::max(pu, pv);
    if (once_round(total.X(), pu) && std::abs(total.Y()) <= still) {
        return gp_Vec2d(std::copysign(pu, total.X()), 0.0);
    }
    if (once_round(total.Y(), pv) && std::abs(total.X()) <= still) {
        return gp_Vec2d(0.0, std::copysign(pv, total.Y()));
    }
    return std::nullopt;
}

// The seam from `from` to `to` between the vertices at its ends: used
// forwards it runs as given, used backwards from `to` to `from` a period
// back (`turn` before); null where the two points coincide.
TopoDS_Edge seam_edge(const gp_Pnt2d& from, const gp_Pnt2d& to, const gp_Vec2d& turn,
                      const TopoDS_Vertex& first, const TopoDS_Vertex& last,
                      const TopoDS_Face& forward) {
    const double length = from.Distance(to);
    if (length <= gp::Resolution()) {
        return {};
    }
    Handle(Geom2d_Line) high = new Geom2d_Line(from, gp_Dir2d(gp_Vec2d(from, to)));
    Handle(Geom2d_Line) low = Handle(Geom2d_Line)::DownCast(high->Translated(-turn));
    BRep_Builder builder;
    TopoDS_Edge seam;
    builder.MakeEdge(seam);
    const double tol = BRep_Tool::Tolerance(forward);
    builder.UpdateEdge(seam, high, low, forward, tol);
    builder.Range(seam, 0.0, length);
    builder.Add(seam, first.Oriented(TopAbs_FORWARD));
    builder.Add(seam, last.Oriented(TopAbs_REVERSED));
    BRepLib::BuildCurve3d(seam, tol);
    return seam;
}

// The seam from where `a` starts to where `b` starts: used forwards it runs
// from a's end (a period on from its start) to b's start, used backwards
// from b's end (a period back) to a's start, so that a, the seam, b and the
// seam back bound the face in its parameters.
TopoDS_Edge seam_between(const wound_wire& a, const wound_wire& b, const TopoDS_Face& forward) {
    return seam_edge(a.pieces.front().start.Translated(a.turn), b.pieces.front().start, a.turn,
                     TopExp::FirstVertex(a.pieces.front().edge, true),
                     TopExp::FirstVertex(b.pieces.front().edge, true), forward);
}

// Where a lone loop going round a period is closed: the other parameter at
// the pole (a sphere's pole, a cone's apex, a spline's collapsed side), and
// whether the pole lies against the loop, on its right.
struct pole_side {
    double across = 0.0;
    bool against = false;
};

// The value of the other parameter where the surface collapses to a point
// on the given side of the loop (+1 towards larger values), `from` being the
// loop's value of it; none where that side is open or does not end.
std::optional<double> pole_towards(const Handle(Geom_Surface) & s, bool round_u, double side,
                                   double from) {
    Handle(Geom_Surface) basis = s;
    while (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(basis)) {
        basis = trimmed->BasisSurface();
    }
    if (auto cone = Handle(Geom_ConicalSurface)::DownCast(basis); round_u && !cone.IsNull()) {
        const double apex = -cone->RefRadius() / std::sin(cone->SemiAngle());
        return (apex - from) * side > 0.0 ? std::optional<double>(apex) : std::nullopt;
    }
    double u1 = 0.0;
    double u2 = 0.0;
    double v1 = 0.0;
    double v2 = 0.0;
    s->Bounds(u1, u2, v1, v2);
    const double bound = round_u ? (side > 0.0 ? v2 : v1) : (side > 0.0 ? u2 : u1);
    return Precision::IsInfinite(bound) ? std::nullopt : std::optional<double>(bound);
}

// The pole a lone loop going round `turn` closes through: the one on its
// left, where its face lies; else, where that side is open (a cone's cap
// away from its apex), the one on its right: the loop runs against its
// face. None where the other parameter is periodic too.
std::optional<pole_side> pole_for(const Handle(Geom_Surface) & s, const gp_Vec2d& turn,
                                  const gp_Pnt2d& start) {
    const bool round_u = std::abs(turn.X()) > std::abs(turn.Y());
    if (round_u ? s->IsVPeriodic() : s->IsUPeriodic()) {
        return std::nullopt;
    }
    // Left of the turn: +v for a loop going +u, -u for one going +v.
    const double left = round_u ? std::copysign(1.0, turn.X()) : -std::copysign(1.0, turn.Y());
    const double from = round_u ? start.Y() : start.X();
    if (const std::optional<double> pole = pole_towards(s, round_u, left, from)) {
        return pole_side{*pole, false};
    }
    if (const std::optional<double> pole = pole_towards(s, round_u, -left, from)) {
        return pole_side{*pole, true};
    }
    return std::nullopt;
}

// The loop that goes once round a period closed through its pole: after
// the loop, a seam from where it ends to the pole, the pole's degenerate
// edge back by the period, and the seam back to where the loop starts.
// None where there is no such pole.
std::optional<std::vector<wire_piece>> closed_through_pole(std::vector<wire_piece> run,
                                                           const gp_Vec2d& turn,
                                                           const Handle(Geom_Surface) & s,
                                                           const TopoDS_Face& forward,
                                                           bool& against) {
    const bool round_u = std::abs(turn.X()) > std::abs(turn.Y());
    const gp_Pnt2d start = run.front().start;
    const gp_Pnt2d end = start.Translated(turn);
    const std::optional<pole_side> pole = pole_for(s, turn, start);
    if (!pole) {
        return std::nullopt;
    }
    const gp_Pnt2d pole_end =
        round_u ? gp_Pnt2d(end.X(), pole->across) : gp_Pnt2d(pole->across, end.Y());
    const gp_Pnt2d pole_start = pole_end.Translated(-turn);
    if (!collapses_between(s, pole_end, pole_start)) {
        return std::nullopt;
    }
    BRep_Builder builder;
    TopoDS_Vertex apex;
    builder.MakeVertex(apex, s->Value(pole_end.X(), pole_end.Y()), BRep_Tool::Tolerance(forward));
    const TopoDS_Edge seam =
        seam_edge(end, pole_end, turn, TopExp::FirstVertex(run.front().edge, true), apex, forward);
    if (seam.IsNull()) {
        return std::nullopt;
    }
    run.push_back({seam, end, pole_end});
    run.push_back({pole_edge(apex, pole_end, pole_start, forward), pole_end, pole_start});
    run.push_back({TopoDS::Edge(seam.Reversed()), pole_start, start});
    against = pole->against;
    return run;
}

// A wire of the face as the engine needs it.
struct face_wire {
    TopoDS_Shape given;
    std::vector<wire_piece> run;
    bool changed = false;
    std::optional<gp_Vec2d> turn;
};

TopoDS_Wire wire_of(const std::vector<wire_piece>& pieces) {
    BRep_Builder builder;
    TopoDS_Wire w;
    builder.MakeWire(w);
    for (const wire_piece& p : pieces) {
        builder.Add(w, p.edge);
    }
    w.Closed(true);
    return w;
}

// The face with degenerate edges where its loops pass over a pole, a seam
// joining two loops that go round one period in opposite ways, and a seam
// and a pole closing a lone loop that goes round (a sphere's cap, a cone's
// tip, `against` when that closure lies on the loop's right); null when it
// needs none of them.
TopoDS_Face completed(const TopoDS_Face& face, bool& against) {
    const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    TopLoc_Location location;
    const Handle(Geom_Surface)& s = BRep_Tool::Surface(forward, location);
    if (s.IsNull()) {
        return {};
    }
    std::vector<face_wire> wires;
    bool changed = false;
    std::vector<std::size_t> wound;
    for (TopoDS_Iterator it(forward); it.More(); it.Next()) {
        face_wire w{it.Value(), {}, false, std::nullopt};
        std::optional<std::vector<wire_piece>> pieces = pieces_of(it.Value(), forward);
        std::optional<std::vector<wire_piece>> run =
            pieces && !pieces->empty() ? in_running_order(std::move(*pieces)) : std::nullopt;
        if (run) {
            w.changed = bridge_collapses(*run, s, forward);
            w.turn = s->IsUPeriodic() || s->IsVPeriodic() ? turn_of(*run, s) : std::nullopt;
            w.run = std::move(*run);
        }
        if (w.turn) {
            wound.push_back(wires.size());
        }
        changed = changed || w.changed;
        wires.push_back(std::move(w));
    }
    TopoDS_Wire joined;
    if (wound.size() == 2 &&
        (*wires[wound[0]].turn + *wires[wound[1]].turn).Magnitude() <= gp::Resolution()) {
        std::optional<std::vector<wire_piece>> a =
            from_the_jump(wires[wound[0]].run, *wires[wound[0]].turn);
        std::optional<std::vector<wire_piece>> b =
            from_the_jump(wires[wound[1]].run, *wires[wound[1]].turn);
        const TopoDS_Edge seam =
            a && b ? seam_between({*a, *wires[wound[0]].turn}, {*b, *wires[wound[1]].turn}, forward)
                   : TopoDS_Edge();
        if (!seam.IsNull()) {
            std::vector<wire_piece> around = *a;
            around.push_back({seam, {}, {}});
            around.insert(around.end(), b->begin(), b->end());
            around.push_back({TopoDS::Edge(seam.Reversed()), {}, {}});
            joined = wire_of(around);
        }
    }
    if (wound.size() == 1) {
        face_wire& w = wires[wound[0]];
        std::optional<std::vector<wire_piece>> run = from_the_jump(w.run, *w.turn);
        run =
            run ? closed_through_pole(std::move(*run), *w.turn, s, forward, against) : std::nullopt;
        if (run) {
            w.run = std::move(*run);
            w.changed = true;
            changed = true;
        }
    }
    if (!changed && joined.IsNull()) {
        return {};
    }
    BRep_Builder builder;
    TopoDS_Face result;
    builder.MakeFace(result, s, location, BRep_Tool::Tolerance(forward));
    for (std::size_t i = 0; i < wires.size(); ++i) {
        const bool in_seam = !joined.IsNull() && (i == wound[0] || i == wound[1]);
        if (!in_seam) {
            builder.Add(result,
                        wires[i].changed ? TopoDS_Shape(wire_of(wires[i].run)) : wires[i].given);
        }
    }
    if (!joined.IsNull()) {
        builder.Add(result, joined);
    }
    result.Orientation(face.Orientation());
    return result;
}

// The face copied with its pcurves moved by whole periods so that they
// start in its surface's first period; null when they already do.
TopoDS_Face in_first_period(const TopoDS_Face& face) {
    const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    TopLoc_Location location;
    const Handle(Geom_Surface)& s = BRep_Tool::Surface(forward, location);
    if (s.IsNull() || (!s->IsUPeriodic() && !s->IsVPeriodic())) {
        return {};
    }
    double umin = 0.0;
    double umax = 0.0;
    double vmin = 0.0;
    double vmax = 0.0;
    BRepTools::UVBounds(forward, umin, umax, vmin, vmax);
    double u1 = 0.0;
    double u2 = 0.0;
    double v1 = 0.0;
    double v2 = 0.0;
    s->Bounds(u1, u2, v1, v2);
    // A face that starts a hair before the period's start stays.
    const auto shift_of = [](bool periodic, double period, double low, double start) {
        const double slack = 1e-9 * period;
        return periodic ? first_branch_from(low, start - slack, period) - low : 0.0;
    };
    const gp_Vec2d shift(
        shift_of(s->IsUPeriodic(), s->IsUPeriodic() ? s->UPeriod() : 0.0, umin, u1),
        shift_of(s->IsVPeriodic(), s->IsVPeriodic() ? s->VPeriod() : 0.0, vmin, v1));
    if (shift.Magnitude() <= gp::Resolution()) {
        return {};
    }
    const TopoDS_Face copy = TopoDS::Face(BRepBuilderAPI_Copy(forward).Shape());
    const auto moved = [&](const TopoDS_Edge& e, double& f, double& l) {
        const Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(e, copy, f, l);
        return c.IsNull() ? c : Handle(Geom2d_Curve)::DownCast(c->Translated(shift));
    };
    BRep_Builder builder;
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(copy, TopAbs_EDGE, edges);
    for (Standard_Integer i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge e = TopoDS::Edge(edges(i));
        double f = 0.0;
        double l = 0.0;
        const double tol = BRep_Tool::Tolerance(e);
        const Handle(Geom2d_Curve) along = moved(TopoDS::Edge(e.Oriented(TopAbs_FORWARD)), f, l);
        if (along.IsNull()) {
            return {};
        }
        if (BRep_Tool::IsClosed(e, copy)) {
            double rf = 0.0;
            double rl = 0.0;
            builder.UpdateEdge(e, along, moved(TopoDS::Edge(e.Oriented(TopAbs_REVERSED)), rf, rl),
                               copy, tol);
        } else {
            builder.UpdateEdge(e, along, copy, tol);
        }
        builder.Range(e, copy, f, l);
    }
    return TopoDS::Face(copy.Oriented(face.Orientation()));
}

}  // namespace

TopoDS_Shape with_faces_in_first_periods(const TopoDS_Shape& shape) {
    Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape;
    bool changed = false;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        const TopoDS_Face replacement = in_first_period(face);
        if (!replacement.IsNull()) {
            reshape->Replace(face, replacement);
            changed = true;
        }
    }
    return changed ? reshape->Apply(shape) : shape;
}

TopoDS_Shape with_faces_closed_in_parameters(const TopoDS_Shape& shape, int* closed_against_loops) {
    Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape;
    bool changed = false;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        bool against = false;
        const TopoDS_Face replacement = completed(face, against);
        if (!replacement.IsNull()) {
            reshape->Replace(face, replacement);
            changed = true;
        }
        if (against && closed_against_loops != nullptr) {
            ++*closed_against_loops;
        }
    }
    return changed ? reshape->Apply(shape) : shape;
}

}  // namespace intersect_internal
