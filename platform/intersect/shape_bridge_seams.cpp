// Seams for engine faces that go round a period of their surface without
// one: our faces need no seam (a cylinder between two circles is two loops),
// the engine's integrals over a face's boundary do.

#include "platform/intersect/internal/shape_bridge_impl.hpp"

#include <BRepLib.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec2d.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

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

// The pieces in the order the wire runs them, from the vertex where one
// ends and the next starts a period away; none when the wire does not run
// through its vertices with a single such jump.
std::optional<std::vector<wire_piece>> from_the_jump(std::vector<wire_piece> pieces,
                                                     const gp_Vec2d& turn) {
    const double gap = 1e-3 * turn.Magnitude();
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

// The seam from where `a` starts to where `b` starts: used forwards it runs
// from a's end (a period on from its start) to b's start, used backwards
// from b's end (a period back) to a's start, so that a, the seam, b and the
// seam back bound the face in its parameters.
TopoDS_Edge seam_between(const wound_wire& a, const wound_wire& b, const TopoDS_Face& forward) {
    const gp_Pnt2d from = a.pieces.front().start.Translated(a.turn);
    const gp_Pnt2d to = b.pieces.front().start;
    const double length = from.Distance(to);
    if (length <= gp::Resolution()) {
        return {};
    }
    Handle(Geom2d_Line) high = new Geom2d_Line(from, gp_Dir2d(gp_Vec2d(from, to)));
    Handle(Geom2d_Line) low = Handle(Geom2d_Line)::DownCast(high->Translated(-a.turn));
    BRep_Builder builder;
    TopoDS_Edge seam;
    builder.MakeEdge(seam);
    const double tol = BRep_Tool::Tolerance(forward);
    builder.UpdateEdge(seam, high, low, forward, tol);
    builder.Range(seam, 0.0, length);
    builder.Add(seam, TopExp::FirstVertex(a.pieces.front().edge, true).Oriented(TopAbs_FORWARD));
    builder.Add(seam, TopExp::FirstVertex(b.pieces.front().edge, true).Oriented(TopAbs_REVERSED));
    BRepLib::BuildCurve3d(seam, tol);
    return seam;
}

// The face with a seam joining its two loops that go round one period in
// opposite ways; null when it has no such pair.
TopoDS_Face seamed(const TopoDS_Face& face) {
    const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    TopLoc_Location location;
    const Handle(Geom_Surface)& s = BRep_Tool::Surface(forward, location);
    if (s.IsNull() || !(s->IsUPeriodic() || s->IsVPeriodic())) {
        return {};
    }
    std::vector<wound_wire> wound;
    std::vector<TopoDS_Shape> others;
    for (TopoDS_Iterator wires(forward); wires.More(); wires.Next()) {
        const std::optional<std::vector<wire_piece>> pieces = pieces_of(wires.Value(), forward);
        const std::optional<gp_Vec2d> turn =
            pieces && !pieces->empty() ? turn_of(*pieces, s) : std::nullopt;
        std::optional<std::vector<wire_piece>> run =
            turn ? from_the_jump(*pieces, *turn) : std::nullopt;
        if (turn && !run) {
            return {};
        }
        if (run) {
            wound.push_back({std::move(*run), *turn});
        } else {
            others.push_back(wires.Value());
        }
    }
    if (wound.size() != 2 || (wound[0].turn + wound[1].turn).Magnitude() > gp::Resolution()) {
        return {};
    }
    const TopoDS_Edge seam = seam_between(wound[0], wound[1], forward);
    if (seam.IsNull()) {
        return {};
    }
    BRep_Builder builder;
    TopoDS_Wire joined;
    builder.MakeWire(joined);
    for (const wound_wire& w : wound) {
        for (const wire_piece& p : w.pieces) {
            builder.Add(joined, p.edge);
        }
        builder.Add(joined, &w == &wound[0] ? seam : TopoDS::Edge(seam.Reversed()));
    }
    joined.Closed(true);
    TopoDS_Face result;
    builder.MakeFace(result, s, location, BRep_Tool::Tolerance(forward));
    builder.Add(result, joined);
    for (const TopoDS_Shape& w : others) {
        builder.Add(result, w);
    }
    result.Orientation(face.Orientation());
    return result;
}

}  // namespace

TopoDS_Shape with_seams_where_wound(const TopoDS_Shape& shape) {
    Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape;
    bool changed = false;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        const TopoDS_Face replacement = seamed(face);
        if (!replacement.IsNull()) {
            reshape->Replace(face, replacement);
            changed = true;
        }
    }
    return changed ? reshape->Apply(shape) : shape;
}

}  // namespace intersect_internal
