#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/exchange/exchange_errors.hpp"
#include "platform/exchange/internal/model_geometry_impl.hpp"
#include "platform/exchange/internal/model_to_shape_impl.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace exchange_internal {

namespace {

TopAbs_Orientation engine_orientation(bool reversed) {
    return reversed ? TopAbs_REVERSED : TopAbs_FORWARD;
}

// Whether our normal points against Su x Sv (the engine's normal) at uv;
// unknown where the partials are parallel (a pole or an apex).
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

// Whether the face's normal on our surface points against Su x Sv. The two
// need not agree everywhere on a surface: on the inner branch of a torus
// whose tube crosses its axis the u direction turns round while our normal
// does not. So the comparison is made at a point of the face, taken from its
// first pcurve, and at the middle of the surface's range only without one.
bool normal_against_partials(const FACE* f, const surface& s) {
    for (const LOOP* l = f->loop(); l != nullptr; l = l->next()) {
        const COEDGE* c = l->start();
        do {
            const pcurve* value = pcurve_of(c->geometry());
            if (value != nullptr && value->cur() != nullptr) {
                const QOR::interval r = bs2_curve_range(value->cur());
                if (auto against = normal_against_partials_at(
                        s, value->eval_position(r.start_pt() + 0.37 * r.length()))) {
                    return *against;
                }
            }
            c = c->next();
        } while (c != nullptr && c != l->start());
    }
    const QOR::par_box range = s.param_range();
    auto middle = [](const QOR::interval& r) {
        if (r.empty() || !std::isfinite(r.start_pt()) || !std::isfinite(r.end_pt())) {
            return 0.0;
        }
        return 0.5 * (r.start_pt() + r.end_pt());
    };
    // Away from the poles of spheres and the apex of cones.
    const QOR::par_pos uv(middle(range.u_range()) + 0.1, middle(range.v_range()) + 0.1);
    return normal_against_partials_at(s, uv).value_or(false);
}

// The pcurve of a coedge in its edge's parameter t: ours runs in -t along a
// reversed coedge.
Handle(Geom2d_Curve) engine_pcurve(const COEDGE* coedge) {
    const pcurve* value = pcurve_of(coedge->geometry());
    if (value == nullptr || value->cur() == nullptr) {
        return {};
    }
    bs2_curve_array a = bs2_curve_to_array(value->cur());
    for (QOR::par_pos& uv : a.ctrlpts) {
        uv = uv + value->offset();
    }
    bs2_curve_owner bs(bs2_curve_from_array(coedge->sense() == REVERSED ? mirrored(a) : a));
    return bs2_to_engine(bs.get());
}

double tolerance_of(const EDGE* e) {
    return is_TEDGE(e)
               ? std::max(static_cast<const TEDGE*>(e)->get_tolerance(), Precision::Confusion())
               : Precision::Confusion();
}

class model_writer {
  public:
    TopoDS_Shape convert(const ENTITY_LIST& bodies) {
        TopoDS_Compound all;
        builder_.MakeCompound(all);
        for (int i = 0; i < bodies.count(); ++i) {
            if (is_BODY(bodies[i])) {
                add_body(static_cast<BODY*>(bodies[i]), all);
            }
        }
        finish_edges();
        return all;
    }

  private:
    void add_body(BODY* body, TopoDS_Compound& all) {
        for (WIRE* w = body->wire(); w != nullptr; w = w->next()) {
            builder_.Add(all, make_wire_of(w));
        }
        for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
            if (single_sided(lump)) {
                TopoDS_Solid solid;
                builder_.MakeSolid(solid);
                for (SHELL* s = lump->shell(); s != nullptr; s = s->next()) {
                    builder_.Add(solid, make_shell(s));
                }
                builder_.Add(all, solid);
                continue;
            }
            for (SHELL* s = lump->shell(); s != nullptr; s = s->next()) {
                builder_.Add(all, make_shell(s));
            }
        }
    }

    TopoDS_Wire make_wire_of(WIRE* w) {
        TopoDS_Wire wire;
        builder_.MakeWire(wire);
        COEDGE* c = w->coedge();
        while (c != nullptr) {
            builder_.Add(wire,
                         make_edge(c->edge()).Oriented(engine_orientation(c->sense() == REVERSED)));
            c = c->next();
            if (c == w->coedge()) {
                break;
            }
        }
        return wire;
    }

    static bool single_sided(LUMP* lump) {
        ENTITY_LIST faces;
        get_faces(lump, faces);
        for (int i = 0; i < faces.count(); ++i) {
            if (static_cast<FACE*>(faces[i])->sides() == DOUBLE_SIDED) {
                return false;
            }
        }
        return faces.count() > 0;
    }

    TopoDS_Shell make_shell(SHELL* s) {
        TopoDS_Shell shell;
        builder_.MakeShell(shell);
        for (FACE* f = s->first_face(); f != nullptr; f = f->next_face()) {
            builder_.Add(shell, make_face(f));
        }
        shell.Closed(BRep_Tool::IsClosed(shell));
        return shell;
    }

    TopoDS_Face make_face(FACE* f) {
        const surface* value = surface_of(f->geometry());
        if (value == nullptr) {
            exchange_raise(exchange_error::TRANSLATION_FAILED, "",
                           "a face without a surface cannot be written");
        }
        const bool flip = normal_against_partials(f, *value);
        const bool engine_reversed = (f->sense() == REVERSED) != flip;
        TopoDS_Face face;
        builder_.MakeFace(face, surface_to_engine(*value), Precision::Confusion());
        for (LOOP* l = f->loop(); l != nullptr; l = l->next()) {
            builder_.Add(face, make_wire(l, engine_reversed));
        }
        add_pcurves(face);
        face.Orientation(engine_orientation(engine_reversed));
        return face;
    }

    TopoDS_Wire make_wire(LOOP* l, bool face_reversed) {
        TopoDS_Wire wire;
        builder_.MakeWire(wire);
        COEDGE* c = l->start();
        do {
            TopoDS_Edge e = make_edge(c->edge());
            // Stored in the face's own orientation, which the face's
            // orientation then turns.
            const bool reversed = (c->sense() == REVERSED) != face_reversed;
            builder_.Add(wire, e.Oriented(engine_orientation(reversed)));
            Handle(Geom2d_Curve) pc = engine_pcurve(c);
            if (!pc.IsNull()) {
                pending_.push_back({e, reversed, pc});
            }
            c = c->next();
        } while (c != nullptr && c != l->start());
        return wire;
    }

    // The pcurves of one face, seams with both of theirs.
    void add_pcurves(const TopoDS_Face& face) {
        for (size_t i = 0; i < pending_.size(); ++i) {
            const pending_pcurve& p = pending_[i];
            if (p.curve.IsNull()) {
                continue;
            }
            const double tol = BRep_Tool::Tolerance(p.edge);
            size_t other = i + 1;
            while (other < pending_.size() && !pending_[other].edge.IsSame(p.edge)) {
                ++other;
            }
            if (other < pending_.size() && !pending_[other].curve.IsNull()) {
                const pending_pcurve& q = pending_[other];
                const Handle(Geom2d_Curve)& forward = p.reversed ? q.curve : p.curve;
                const Handle(Geom2d_Curve)& backward = p.reversed ? p.curve : q.curve;
                builder_.UpdateEdge(p.edge, forward, backward, face, tol);
                pending_[other].curve.Nullify();
            } else {
                builder_.UpdateEdge(p.edge, p.curve, face, tol);
            }
        }
        pending_.clear();
    }

    TopoDS_Edge make_edge(EDGE* e) {
        if (auto found = edges_.find(e); found != edges_.end()) {
            return found->second;
        }
        TopoDS_Edge edge;
        const double tol = tolerance_of(e);
        const curve* value = curve_of(e->geometry());
        const QOR::interval range = e->param_range();
        if (value != nullptr) {
            if (e->sense() == REVERSED) {
                curve_owner negated(value->make_copy());
                negated->negate();
                builder_.MakeEdge(edge, curve_to_engine(*negated), tol);
            } else {
                builder_.MakeEdge(edge, curve_to_engine(*value), tol);
            }
        } else {
            builder_.MakeEdge(edge);
            builder_.UpdateEdge(edge, tol);
            builder_.Degenerated(edge, true);
        }
        TopoDS_Vertex start = make_vertex(e->start());
        TopoDS_Vertex end = make_vertex(e->end());
        builder_.Add(edge, start.Oriented(TopAbs_FORWARD));
        builder_.Add(edge, end.Oriented(TopAbs_REVERSED));
        edges_.emplace(e, edge);
        ranges_.push_back({edge, range});
        return edge;
    }

    TopoDS_Vertex make_vertex(VERTEX* v) {
        if (auto found = vertices_.find(v); found != vertices_.end()) {
            return found->second;
        }
        const QOR::position p = v->position();
        TopoDS_Vertex vertex;
        builder_.MakeVertex(vertex, gp_Pnt(p.x(), p.y(), p.z()),
                            std::max(v->get_tolerance(), Precision::Confusion()));
        vertices_.emplace(v, vertex);
        return vertex;
    }

    // Ranges go on last, so that they cover the pcurves as well.
    void finish_edges() {
        for (const auto& [edge, range] : ranges_) {
            if (!range.empty() && std::isfinite(range.start_pt()) &&
                std::isfinite(range.end_pt())) {
                builder_.Range(edge, range.start_pt(), range.end_pt());
            }
            builder_.SameRange(edge, true);
            builder_.SameParameter(edge, true);
        }
    }

    struct pending_pcurve {
        TopoDS_Edge edge;
        bool reversed;
        Handle(Geom2d_Curve) curve;
    };

    BRep_Builder builder_;
    std::unordered_map<const EDGE*, TopoDS_Edge> edges_;
    std::unordered_map<const VERTEX*, TopoDS_Vertex> vertices_;
    std::vector<std::pair<TopoDS_Edge, QOR::interval>> ranges_;
    std::vector<pending_pcurve> pending_;
};

}  // namespace

TopoDS_Shape shape_from_bodies(const ENTITY_LIST& bodies) {
    model_writer writer;
    return writer.convert(bodies);
}

}  // namespace exchange_internal
